/*
 * Key presses and committed input-method text pass through one character test, and an event that
 * fails it is swallowed before the box sees it.
 */
#include "app/integer_key_filter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace bexol {
namespace {

bool Allowed(const QString& text) {
  for (const QChar c : text) {
    // Control characters such as Backspace are not printable, so editing keys pass.
    if (c.isPrint() && !(c >= u'0' && c <= u'9') && c != u'-') return false;
  }
  return true;
}

}  // namespace

bool IntegerKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!shortcut && !key->text().isEmpty() && !Allowed(key->text())) return true;
  } else if (event->type() == QEvent::InputMethod) {
    const auto* input = static_cast<QInputMethodEvent*>(event);
    // Text still being composed passes, as its commit string is empty.
    if (!Allowed(input->commitString())) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace bexol

#pragma once
// Integer input: of the printable characters only digits and "-" can be typed. Text set
// by the program or pasted is not filtered, as with the platform's number-only boxes.
#include <QObject>

namespace bexol {

class IntegerKeyFilter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace bexol

// The sign-in form: the password (or, while none is set, the token printed at start).
'use strict';
document.addEventListener('DOMContentLoaded', () => {
  const form = document.getElementById('signin-form');
  const error = document.getElementById('signin-error');
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const secret = document.getElementById('secret').value;
    error.textContent = '';
    try {
      const answer = await fetch('/api/signin', {
        method: 'POST',
        headers: {'Content-Type': 'application/json'},
        body: JSON.stringify({password: secret, token: secret}),
        credentials: 'same-origin',
      });
      if (answer.ok) {
        window.location.replace('/');
        return;
      }
      const body = await answer.json().catch(() => ({}));
      error.textContent = body.error || ('登录失败 (' + answer.status + ')');
    } catch (e) {
      error.textContent = '无法连接服务器';
    }
  });
});

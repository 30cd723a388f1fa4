// The page of bexol-cli serve. Every text that came from the shop or a user is put into the
// page with textContent (never as markup); links are only ever http(s) addresses.
'use strict';

let csrfToken = '';
let selected = '';
let lastSequence = 0;
let events = null;
const cards = new Map();
const appView = {offset: 0, limit: 50, sort: 'sentAt', order: 'desc', total: 0};
let chart = null;
// The shop's zone, seconds east of UTC (the session tells it): every time on the page is the
// shop's, as in the console, whatever the browser's zone.
let zoneSeconds = 8 * 3600;

function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'text') node.textContent = value;
    else if (key === 'className') node.className = value;
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function safeUrl(url) {
  return typeof url === 'string' && /^https?:\/\//i.test(url) ? url : '';
}

function pad(n) { return String(n).padStart(2, '0'); }
// The shop's wall clock at `ms`, to be read with the getUTC* methods.
function shopClock(ms) { return new Date(ms + zoneSeconds * 1000); }
function clock(ms) { const d = shopClock(ms); return pad(d.getUTCHours()) + ':' + pad(d.getUTCMinutes()); }
function date(ms) {
  const d = shopClock(ms);
  return d.getUTCFullYear() + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate());
}
function dateTime(ms) { return ms === null || ms === undefined ? '' : date(ms) + ' ' + clock(ms); }
// "UTC+8", "UTC+5:30", "UTC-3", as the console names a zone.
function zoneName(seconds) {
  const minutes = Math.floor(Math.abs(seconds) / 60);
  return 'UTC' + (seconds < 0 ? '-' : '+') + Math.floor(minutes / 60) + (minutes % 60 ? ':' + pad(minutes % 60) : '');
}
// Said once, in the header, when the browser's zone is not the shop's.
function showZoneNote() {
  const note = document.getElementById('zone-note');
  const same = -new Date().getTimezoneOffset() * 60 === zoneSeconds;
  note.textContent = same ? '' : '按商城时间 ' + zoneName(zoneSeconds);
  note.hidden = same;
}
function price(cents) { return cents === null || cents === undefined ? '' : (cents / 100).toFixed(2); }

async function api(method, path, body) {
  const options = {method, credentials: 'same-origin', headers: {}};
  if (method === 'POST') {
    options.headers['X-CSRF-Token'] = csrfToken;
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body || {});
  }
  const answer = await fetch(path, options);
  if (answer.status === 401) { window.location.replace('/'); throw new Error('sign in'); }
  const value = await answer.json().catch(() => ({}));
  if (!answer.ok) throw new Error(value.error || String(answer.status));
  return value;
}

function profilePath(name, rest) { return '/api/profiles/' + encodeURIComponent(name) + (rest || ''); }

function stateText(p) {
  switch (p.state) {
    case 'running': return '运行中' + (p.step ? ' · ' + p.step : '');
    case 'waiting': return '等待下一轮' + (p.untilMs ? ' ' + clock(p.untilMs) : '');
    case 'dailyCap': return '今日已达上限' + (p.untilMs ? '，至 ' + clock(p.untilMs) : '');
    case 'needsLogin': return '需要重新登录';
    case 'heldElsewhere': return '由其他程序运行（只读）';
    default: return '已停止';
  }
}

async function command(name, what, body, message) {
  message.textContent = '';
  try {
    await api('POST', profilePath(name, '/' + what), body);
    message.textContent = '已发送';
  } catch (e) {
    message.textContent = e.message;
  }
}

function makeCard(name) {
  const c = {};
  c.title = el('h2');
  c.account = el('span', {className: 'muted'});
  c.state = el('p', {className: 'state'});
  c.today = el('p');
  c.report = el('p', {className: 'report'});
  c.wins = el('ul', {className: 'wins'});
  c.message = el('p', {className: 'message', role: 'status'});
  c.time = el('input', {type: 'time', 'aria-label': '每日时间（留空为随机）'});
  c.buttons = [
    el('button', {type: 'button', text: '开始循环', onclick: () => command(name, 'loop', {}, c.message)}),
    el('button', {type: 'button', text: '每日一轮',
      onclick: () => command(name, 'daily', {time: c.time.value}, c.message)}),
    el('button', {type: 'button', text: '立即运行一轮', onclick: () => command(name, 'run', {}, c.message)}),
    el('button', {type: 'button', text: '停止', onclick: () => command(name, 'stop', {}, c.message)}),
  ];
  const details = el('button', {type: 'button', className: 'link', text: '详情', onclick: () => select(name)});
  c.root = el('article', {className: 'card', 'data-profile': name}, [
    el('div', {className: 'card-head'}, [c.title, c.account, details]),
    c.state, c.today, c.report, c.wins,
    el('div', {className: 'actions'}, [c.buttons[0], c.buttons[1], c.time, c.buttons[2], c.buttons[3]]),
    c.message,
  ]);
  return c;
}

// What each profile was at the last overview: a change worth telling becomes a notice.
const lastSeen = new Map();

// A notice at the top of the page until closed; a click on it opens the profile.
function notify(name, text, tab) {
  const box = document.getElementById('notices');
  const close = el('button', {type: 'button', text: '×', title: '关闭'});
  const notice = el('div', {className: 'notice'}, [el('span', {text: text}), close]);
  notice.addEventListener('click', (e) => {
    notice.remove();
    if (e.target !== close) { select(name); showTab(tab); }
  });
  box.append(notice);
}

function tellChanges(profiles) {
  for (const p of profiles) {
    const before = lastSeen.get(p.name);
    const wins = new Set(p.newWins.map((w) => w.activityId));
    if (before) {
      if (p.state === 'needsLogin' && before.state !== 'needsLogin') {
        notify(p.name, p.name + '（' + (p.account || '无账号') + '）：需要重新登录', 'login');
      }
      const fresh = p.newWins.filter((w) => !before.wins.has(w.activityId));
      if (fresh.length) notify(p.name, p.name + '：中选 ' + fresh.length + ' 件：' + fresh.map((w) => w.name).join('，'), 'wins');
    }
    lastSeen.set(p.name, {state: p.state, wins: wins});
  }
}

function renderProfiles(profiles) {
  tellChanges(profiles);
  const overview = document.getElementById('overview');
  const names = new Set(profiles.map((p) => p.name));
  for (const [name, card] of cards) {
    if (!names.has(name)) { card.root.remove(); cards.delete(name); }
  }
  if (profiles.length === 0 && !overview.querySelector('.empty')) {
    overview.append(el('p', {className: 'empty muted', text: '没有配置文件'}));
  }
  for (const p of profiles) {
    let c = cards.get(p.name);
    if (!c) { c = makeCard(p.name); cards.set(p.name, c); overview.append(c.root); }
    c.title.textContent = p.name;
    c.account.textContent = p.account ? p.account : '（未保存账号）';
    c.state.textContent = stateText(p);
    c.state.className = 'state ' + p.state;
    c.today.textContent = '今日成功 ' + p.todaySuccesses + (p.dailyLimit > 0 ? ' / ' + p.dailyLimit : '') +
        (p.mode === 'daily' && p.dailyTime ? ' · 每日 ' + p.dailyTime : '');
    c.report.textContent = p.lastReportLine ? dateTime(p.lastReportAtMs) + ' ' + p.lastReportLine : '';
    const winsKey = JSON.stringify(p.newWins);
    if (winsKey !== c.winsKey) c.wins.replaceChildren(...p.newWins.map((w) => {
      const url = safeUrl(w.url);
      const name = url ? el('a', {href: url, target: '_blank', rel: 'noopener noreferrer', text: w.name})
                       : el('span', {text: w.name});
      return el('li', {}, ['中选：', name]);
    }));
    c.winsKey = winsKey;
    for (const b of c.buttons) b.disabled = p.state === 'heldElsewhere';
    c.time.disabled = p.state === 'heldElsewhere';
    c.root.classList.toggle('selected', p.name === selected);
  }
  if (!selected && profiles.length > 0) select(profiles[0].name);
}

function appendLog(line) {
  if (line.profile !== selected || line.sequence <= lastSequence) return;
  lastSequence = line.sequence;
  const log = document.getElementById('log');
  const atBottom = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  log.append(el('div', {className: 'line'}, [el('time', {text: clock(line.atMs)}), ' ', line.text]));
  while (log.childElementCount > 2000) log.firstElementChild.remove();
  if (atBottom) log.scrollTop = log.scrollHeight;
}

function connect() {
  if (events) events.close();
  const status = document.getElementById('connection');
  const query = '?profile=' + encodeURIComponent(selected) + '&after=' + lastSequence;
  events = new EventSource('/api/events' + query);
  events.addEventListener('open', () => { status.textContent = '已连接'; });
  events.addEventListener('error', () => { status.textContent = '重新连接中…'; });
  events.addEventListener('profiles', (e) => renderProfiles(JSON.parse(e.data)));
  events.addEventListener('log', (e) => appendLog(JSON.parse(e.data)));
}

function select(name) {
  if (name === selected) return;
  selected = name;
  lastSequence = 0;
  document.getElementById('log').replaceChildren();
  document.getElementById('detail').hidden = false;
  document.getElementById('detail-title').textContent = name;
  for (const [n, c] of cards) c.root.classList.toggle('selected', n === name);
  appView.offset = 0;
  connect();
  showTab(currentTab);
}

let currentTab = 'log';
function showTab(tab) {
  currentTab = tab;
  for (const b of document.querySelectorAll('#tabs button')) b.classList.toggle('active', b.dataset.tab === tab);
  for (const t of document.querySelectorAll('.tab')) t.hidden = t.id !== 'tab-' + tab;
  if (!selected) return;
  const loaders = {login: loadCaptcha, applications: loadApplications, wins: loadWins, passes: loadPasses,
    chart: loadChart, settings: loadSettings};
  if (loaders[tab]) loaders[tab]().catch((e) => console.warn(e));
}

async function loadCaptcha() {
  const img = document.getElementById('captcha');
  img.src = profilePath(selected, '/captcha') + '?n=' + Date.now();
  const card = cards.get(selected);
  const account = document.getElementById('login-account');
  if (!account.value && card) account.value = card.account.textContent.startsWith('（') ? '' : card.account.textContent;
}

async function loadApplications() {
  const params = new URLSearchParams({offset: appView.offset, limit: appView.limit, sort: appView.sort,
    order: appView.order, q: document.getElementById('app-filter').value,
    verdict: document.getElementById('app-verdict').value});
  const page = await api('GET', profilePath(selected, '/applications?' + params));
  appView.total = page.total;
  const verdicts = {success: '成功', refused: '拒绝', throttled: '受限', cap: '上限', login: '未登录', 'no-answer': '无回答'};
  document.querySelector('#app-table tbody').replaceChildren(...page.rows.map((r) => el('tr', {}, [
    el('td', {text: dateTime(r.sentAtMs)}), el('td', {text: r.name}), el('td', {text: price(r.priceCents)}),
    el('td', {text: (verdicts[r.verdict] || r.verdict) + (r.won ? ' · 中选' : '')}), el('td', {text: r.message})])));
  const pages = Math.max(1, Math.ceil(page.total / appView.limit));
  document.getElementById('app-page').textContent =
      ' 第 ' + (Math.floor(appView.offset / appView.limit) + 1) + ' / ' + pages + ' 页，共 ' + page.total + ' 条 ';
}

async function loadWins() {
  const wins = await api('GET', profilePath(selected, '/wins'));
  document.querySelector('#wins-table tbody').replaceChildren(...wins.map((w) => {
    const url = safeUrl(w.url);
    const name = url ? el('a', {href: url, target: '_blank', rel: 'noopener noreferrer', text: w.name})
                     : el('span', {text: w.name});
    return el('tr', {}, [el('td', {text: dateTime(w.firstSeenMs)}), el('td', {}, [name]),
      el('td', {text: price(w.priceCents)})]);
  }));
}

async function loadPasses() {
  const [passes, days] = await Promise.all([api('GET', profilePath(selected, '/passes')),
    api('GET', profilePath(selected, '/daily?days=30'))]);
  const last = passes.last;
  document.getElementById('last-pass').textContent =
      last ? '最近一轮：' + dateTime(last.startedAtMs) + ' ' + last.reportLine : '还没有运行记录';
  document.querySelector('#days-table tbody').replaceChildren(...days.slice().reverse()
      .filter((d) => d.sent || d.passes || d.wins).map((d) => el('tr', {}, [
        el('td', {text: date(d.dayStartMs)}), el('td', {text: d.sent}),
        el('td', {text: d.successes}), el('td', {text: d.refused}), el('td', {text: d.throttled}),
        el('td', {text: d.cap}), el('td', {text: d.notLoggedIn}), el('td', {text: d.noAnswer}),
        el('td', {text: d.wins}), el('td', {text: d.passes})])));
  document.querySelector('#passes-table tbody').replaceChildren(...passes.recent.map((p) => el('tr', {}, [
    el('td', {text: dateTime(p.startedAtMs)}), el('td', {text: p.endedAtMs ? dateTime(p.endedAtMs) : '运行中'}),
    el('td', {text: p.mode + ' · ' + p.frontEnd}), el('td', {text: p.reportLine})])));
}

async function loadChart() {
  const days = await api('GET', profilePath(selected, '/daily?days=30'));
  const data = [days.map((d) => d.dayStartMs / 1000), days.map((d) => d.sent), days.map((d) => d.successes),
    days.map((d) => d.wins)];
  const box = document.getElementById('chart');
  const width = Math.max(280, box.clientWidth || 600);
  if (chart) chart.destroy();
  box.replaceChildren();
  if (typeof uPlot === 'undefined') return;
  // uPlot reads a time's parts with the local getters: hand it the shop's wall clock as local time
  // (built from the parts, so a summer-time change of the browser's zone shifts no day).
  const tzDate = (seconds) => {
    const d = shopClock(seconds * 1000);
    return new Date(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(),
      d.getUTCSeconds());
  };
  chart = new uPlot({width, height: 260, scales: {x: {time: true}}, tzDate,
    series: [{label: '日期', value: '{YYYY}-{MM}-{DD}'}, {label: '申请', stroke: '#3b6fb6'},
      {label: '成功', stroke: '#2e8b57'}, {label: '中选', stroke: '#d2691e'}]}, data, box);
}

function splitWords(text) { return text.split(/[,，]/).map((w) => w.trim()).filter((w) => w); }

async function loadSettings() {
  const s = await api('GET', profilePath(selected, '/settings'));
  const box = document.getElementById('settings-categories');
  box.replaceChildren(el('legend', {text: '类别'}), ...s.allCategories.map((name) => {
    const input = el('input', {type: 'checkbox', value: name});
    input.checked = s.categories.includes(name);
    return el('label', {className: 'check'}, [input, ' ', name]);
  }));
  document.getElementById('set-filter').value = s.filterWords.join(',');
  document.getElementById('set-keep').value = s.keepWords.join(',');
  document.getElementById('set-units').value = s.unitsLimit;
  document.getElementById('set-price').value = s.priceLimit;
  document.getElementById('set-daily').value = s.dailyLimit;
  document.getElementById('set-follow').checked = s.followShop;
}

function wireForms() {
  for (const b of document.querySelectorAll('#tabs button')) b.addEventListener('click', () => showTab(b.dataset.tab));
  document.getElementById('signout').addEventListener('click', async () => {
    await api('POST', '/api/signout').catch(() => {});
    window.location.replace('/');
  });
  document.getElementById('captcha-reload').addEventListener('click', loadCaptcha);
  document.getElementById('login-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const message = document.getElementById('login-message');
    message.textContent = '登录中…';
    try {
      await api('POST', profilePath(selected, '/login'), {account: document.getElementById('login-account').value,
        password: document.getElementById('login-password').value, code: document.getElementById('login-code').value});
      message.textContent = '登录成功';
      document.getElementById('login-password').value = '';
    } catch (e) {
      message.textContent = e.message;
      loadCaptcha();
    }
    document.getElementById('login-code').value = '';
  });
  const reload = () => { appView.offset = 0; loadApplications().catch((e) => console.warn(e)); };
  document.getElementById('app-filter').addEventListener('change', reload);
  document.getElementById('app-verdict').addEventListener('change', reload);
  document.getElementById('app-prev').addEventListener('click', () => {
    appView.offset = Math.max(0, appView.offset - appView.limit); reload.call(null); });
  document.getElementById('app-next').addEventListener('click', () => {
    if (appView.offset + appView.limit < appView.total) appView.offset += appView.limit;
    loadApplications().catch((e) => console.warn(e));
  });
  for (const th of document.querySelectorAll('#app-table th[data-sort]')) {
    th.addEventListener('click', () => {
      appView.order = appView.sort === th.dataset.sort && appView.order === 'desc' ? 'asc' : 'desc';
      appView.sort = th.dataset.sort;
      loadApplications().catch((e) => console.warn(e));
    });
  }
  document.getElementById('settings-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const message = document.getElementById('settings-message');
    const settings = {
      categories: [...document.querySelectorAll('#settings-categories input:checked')].map((i) => i.value),
      filterWords: splitWords(document.getElementById('set-filter').value),
      keepWords: splitWords(document.getElementById('set-keep').value),
      unitsLimit: document.getElementById('set-units').value,
      priceLimit: document.getElementById('set-price').value,
      dailyLimit: parseInt(document.getElementById('set-daily').value || '0', 10) || 0,
      followShop: document.getElementById('set-follow').checked,
    };
    try {
      await api('POST', profilePath(selected, '/settings'), settings);
      message.textContent = '已保存';
    } catch (e) {
      message.textContent = e.message;
    }
  });
}

document.addEventListener('DOMContentLoaded', async () => {
  wireForms();
  try {
    const session = await api('GET', '/api/session');
    csrfToken = session.csrfToken;
    if (Number.isInteger(session.zoneSeconds)) zoneSeconds = session.zoneSeconds;
  } catch (e) {
    return;
  }
  showZoneNote();
  connect();
});

// The consultation page of okb serve. The server keeps nothing: the page
// holds the consultation (the method and the answers in the order given) and
// sends all of it with every request. Texts from the base are put in only as
// text (textContent), never as markup.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const state = { base: null, info: null, method: 'cf', answers: [], off: [], offTexts: {}, step: null };

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  function showFault(message) {
    const f = $('fault');
    f.textContent = message || '';
    f.hidden = !message;
  }

  async function request(path, options) {
    let response;
    try {
      response = await fetch(path, options);
    } catch (e) {
      throw new Error('Сервер недоступен: ' + e.message);
    }
    if (!response.ok) {
      let message = 'Ошибка ' + response.status;
      try { message = (await response.json()).error || message; } catch (e) { /* not JSON */ }
      throw new Error(message);
    }
    return response;
  }

  function body(extra) {
    return JSON.stringify(Object.assign({ method: state.method, answers: state.answers, off: state.off }, extra || {}));
  }

  async function post(action, extra) {
    const response = await request('/api/' + state.base + '/' + action, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: body(extra) });
    return response;
  }

  // ---- The list of bases ----

  async function showList() {
    $('list').hidden = false;
    $('footer').hidden = true;
    $('title').textContent = 'Ostrel — базы знаний';
    const bases = await (await request('/api/bases')).json();
    const list = $('bases');
    list.replaceChildren();
    for (const b of bases) {
      const li = element('li');
      const a = element('a', b.name);
      a.href = '/' + encodeURIComponent(b.name);
      li.append(a, element('span', ' — ' + (b.description[0] || b.label), 'muted'));
      list.append(li);
    }
  }

  // ---- The consultation ----

  function renderStep(step) {
    state.step = step;
    const q = step.question;
    $('question-text').textContent = q ? q.text : '';
    $('answer-form').hidden = !q;
    $('finished').hidden = !step.finished;
    $('why').disabled = !q;
    $('switch-off').disabled = !q;
    const hints = state.info.hints[state.method] || [];
    $('hint').textContent = hints.filter((h) => h).join(' ');
    const choices = state.info.choices[state.method];
    $('quick-yes').title = choices.yes;
    $('quick-unknown').title = choices.unknown;
    $('quick-no').title = choices.no;
    for (const r of document.querySelectorAll('input[name=method]')) {
      r.disabled = state.answers.length > 0;
    }
    $('answer').value = state.method === 'cf' ? choices.unknown : '0';

    const results = $('results');
    results.replaceChildren();
    step.results.forEach((r, index) => {
      const li = element('li', undefined, r.mark === '+' ? 'reliable' : r.mark === '-' ? 'impossible' : '');
      li.append(element('span', r.p.toFixed(5), 'p'), element('span', (r.mark ? r.mark + ' ' : '') + r.name, 'name'));
      const how = element('button', 'Как получен?');
      how.type = 'button';
      how.setAttribute('aria-label', 'Как получен результат «' + r.name + '»?');
      how.addEventListener('click', () => explain('how', { outcome: index }));
      const whatif = element('button', 'Что изменит?');
      whatif.type = 'button';
      whatif.setAttribute('aria-label', 'Что может изменить результат «' + r.name + '»?');
      whatif.addEventListener('click', () => explain('whatif', { outcome: index }));
      const buttons = element('span', undefined, 'buttons');
      buttons.append(how, whatif);
      li.append(buttons);
      results.append(li);
    });

    const answered = $('answered');
    answered.replaceChildren();
    step.answered.forEach((a, index) => {
      const li = element('li');
      li.dataset.number = String(a.number);
      li.append(element('span', a.answer, 'p'), element('span', a.text, 'name'));
      const undo = element('button', 'Отменить');
      undo.type = 'button';
      undo.setAttribute('aria-label', 'Отменить ответ на «' + a.text + '»');
      undo.addEventListener('click', () => { state.answers.splice(index, 1); go().then(() => $('answer').focus()); });
      li.append(undo);
      answered.append(li);
    });

    const offList = $('off-list');
    offList.replaceChildren();
    state.off.forEach((number, index) => {
      const text = state.offTexts[number] || 'Свидетельство №' + number;
      const li = element('li');
      li.dataset.number = String(number);
      li.append(element('span', '№' + number, 'p'), element('span', text, 'name'));
      const on = element('button', 'Включить');
      on.type = 'button';
      on.setAttribute('aria-label', 'Включить свидетельство «' + text + '»');
      on.addEventListener('click', () => { state.off.splice(index, 1); go().then(() => $('answer').focus()); });
      li.append(on);
      offList.append(li);
    });
    $('off-area').hidden = state.off.length === 0;
    if (q) {
      $('answer').focus();
      $('answer').select();
    }
  }

  // The asked evidence switched off unanswered, as in Ostrel: it is not asked
  // again until it is switched on.
  async function switchOff() {
    const q = state.step && state.step.question;
    if (!q) return;
    state.off.push(q.number);
    state.offTexts[q.number] = q.text;
    try {
      const step = await (await post('step')).json();
      showFault('');
      renderStep(step);
    } catch (e) {
      state.off.pop();
      showFault(e.message);
    }
  }

  async function go() {
    try {
      const step = await (await post('step')).json();
      showFault('');
      renderStep(step);
    } catch (e) {
      showFault(e.message);
    }
  }

  async function answer(text) {
    const q = state.step && state.step.question;
    if (!q) return;
    state.answers.push([q.number, text]);
    try {
      const step = await (await post('step')).json();
      showFault('');
      renderStep(step);
    } catch (e) {
      state.answers.pop();
      showFault(e.message);
      $('answer').focus();
      $('answer').select();
    }
  }

  function renderTable(t) {
    const box = $('explanation');
    box.replaceChildren();
    box.append(element('h3', t.title));
    for (const line of t.intro) box.append(element('p', line));
    const wrap = element('div', undefined, 'table-wrap');
    const table = element('table');
    const head = element('tr');
    t.columns.forEach((c) => head.append(element('th', c)));
    const thead = element('thead');
    thead.append(head);
    const tbody = element('tbody');
    for (const row of t.cells) {
      const tr = element('tr');
      row.forEach((c, k) => tr.append(element('td', c, k >= row.length - t.textColumns ? 'text' : 'number')));
      tbody.append(tr);
    }
    table.append(thead, tbody);
    wrap.append(table);
    box.append(wrap);
    for (const line of t.footer) box.append(element('p', line));
    box.focus();
  }

  async function explain(action, extra) {
    try {
      renderTable(await (await post(action, extra)).json());
      showFault('');
    } catch (e) {
      showFault(e.message);
    }
  }

  // ---- The chart (SVG) ----

  const colours = ['#7a1f1f', '#1f4f7a', '#2f7a1f', '#7a5f1f', '#5f1f7a'];

  function svg(tag, attributes) {
    const e = document.createElementNS('http://www.w3.org/2000/svg', tag);
    for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, String(v));
    return e;
  }

  async function chart() {
    let data;
    try {
      data = await (await post('chart')).json();
      showFault('');
    } catch (e) {
      showFault(e.message);
      return;
    }
    const box = $('chart');
    box.replaceChildren();
    // A narrow screen draws on a narrower canvas, so that the labels stay legible.
    const width = box.clientWidth > 0 && box.clientWidth < 500 ? 360 : 640;
    const height = 260, left = 44, right = 12, top = 10, bottom = 30;
    const steps = data.steps.length;
    const x = (k) => left + (steps === 0 ? 0 : (k * (width - left - right)) / steps);
    const y = (p) => top + (1 - p) * (height - top - bottom);
    const picture = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, role: 'img', class: 'chart-svg' });
    const title = svg('title');
    title.textContent = 'Вероятности исходов по шагам консультации';
    picture.append(title);
    for (const p of [0, 0.25, 0.5, 0.75, 1]) {
      picture.append(svg('line', { x1: left, x2: width - right, y1: y(p), y2: y(p), stroke: '#ccc' }));
      const label = svg('text', { x: left - 6, y: y(p) + 4, 'text-anchor': 'end', 'font-size': 11 });
      label.textContent = p.toFixed(2);
      picture.append(label);
    }
    for (let k = 0; k <= steps; ++k) {
      const label = svg('text', { x: x(k), y: height - 10, 'text-anchor': 'middle', 'font-size': 11 });
      label.textContent = String(k);
      picture.append(label);
    }
    const legend = element('ul', undefined, 'legend');
    data.series.forEach((s, n) => {
      const points = s.values.map((v, k) => x(k) + ',' + y(v)).join(' ');
      picture.append(svg('polyline', { points, fill: 'none', stroke: colours[n % colours.length], 'stroke-width': 2 }));
      const li = element('li');
      const swatch = element('span', '■ ', 'swatch-' + (n % colours.length));
      li.append(swatch, element('span', s.name + ': ' + s.values[s.values.length - 1].toFixed(5)));
      legend.append(li);
    });
    box.append(picture, legend);
    if (steps > 0) {
      const ol = element('ol', undefined, 'chart-steps');
      data.steps.forEach((s) => ol.append(element('li', s.text + ' — ' + s.answer)));
      box.append(ol);
    }
  }

  // ---- Files ----

  async function download(action, fileName) {
    try {
      const blob = await (await post(action)).blob();
      const a = element('a');
      a.href = URL.createObjectURL(blob);
      a.download = fileName;
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
      showFault('');
    } catch (e) {
      showFault(e.message);
    }
  }

  async function upload(file) {
    if (!file) return;
    if (file.size > 1024 * 1024) {
      showFault('Файл случаев больше 1 МиБ');
      return;
    }
    try {
      const text = await file.arrayBuffer();
      const response = await request('/api/' + state.base + '/upload', {
        method: 'POST', headers: { 'Content-Type': 'text/csv' }, body: text });
      const consultation = await response.json();
      state.method = consultation.method;
      state.answers = consultation.answers;
      state.off = consultation.off;
      for (const r of document.querySelectorAll('input[name=method]')) r.checked = r.value === state.method;
      await go();
    } catch (e) {
      showFault(e.message);
    }
  }

  async function showBase(name) {
    state.base = name;
    try {
      state.info = await (await request('/api/' + encodeURIComponent(name))).json();
    } catch (e) {
      showFault(e.message);
      return;
    }
    document.title = 'Ostrel — ' + name;
    $('title').textContent = name;
    $('label').textContent = state.info.label;
    const description = $('description');
    description.replaceChildren();
    for (const line of state.info.description) description.append(element('p', line));
    $('consultation').hidden = false;

    $('answer-form').addEventListener('submit', (e) => { e.preventDefault(); answer($('answer').value); });
    $('quick-yes').addEventListener('click', () => answer(state.info.choices[state.method].yes));
    $('quick-unknown').addEventListener('click', () => answer(state.info.choices[state.method].unknown));
    $('quick-no').addEventListener('click', () => answer(state.info.choices[state.method].no));
    for (const r of document.querySelectorAll('input[name=method]')) {
      r.addEventListener('change', () => { if (r.checked) { state.method = r.value; go(); } });
    }
    $('restart').addEventListener('click', () => {
      state.answers = []; state.off = [];
      $('explanation').replaceChildren(); $('chart').replaceChildren();
      go();
    });
    $('why').addEventListener('click', () => explain('why'));
    $('switch-off').addEventListener('click', switchOff);
    $('chart-button').addEventListener('click', chart);
    $('protocol').addEventListener('click', () => download('protocol', name + '-protocol.txt'));
    $('case').addEventListener('click', () => download('case', name + '-case.csv'));
    $('upload').addEventListener('change', (e) => upload(e.target.files[0]));
    await go();
  }

  document.addEventListener('DOMContentLoaded', () => {
    const path = decodeURIComponent(location.pathname).replace(/^\/+|\/+$/g, '');
    if (path === '') {
      showList().catch((e) => showFault(e.message));
    } else {
      showBase(path);
    }
  });
})();

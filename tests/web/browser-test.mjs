// Browser tests of okb serve: Debian's chromium, headless, driven by
// puppeteer-core (no browser of its own is downloaded). Whole consultations
// on each bundled base by clicks and by keyboard alone, a withdrawal, the
// three explanations, the chart, a protocol download and a case upload; the
// results on the page equal `okb consult --case` of the same answers.
//
//   node browser-test.mjs OKB_BINARY EXAMPLES_FOLDER [SCREENSHOT_FOLDER]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, existsSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

const [okb, examples, shots] = process.argv.slice(2);
const chromium = process.env.OKB_CHROMIUM || '/usr/bin/chromium';
if (!okb || !examples) {
  console.error('Использование: node browser-test.mjs OKB EXAMPLES [SCREENSHOTS]');
  process.exit(2);
}
if (!existsSync(chromium)) {
  console.error(`Нет браузера ${chromium}: установите пакеты chromium и chromium-driver (scripts/install-deps)`);
  process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), 'okb-web-browser-'));
const markup = join(work, 'markup.okb');
// Texts that are markup reach the page only as text.
const markupText =
  '<b>Описание</b> <script>document.title="взлом"</script>\r\n\r\n' +
  '<script>document.title="вопрос"</script>\r\nВторой <img src=x onerror="document.title=1">\r\n\r\n' +
  '<script>исход</script>,0.5,0,0.9,0.1,1,0.8,0.2\r\nДругой,0.3,0,0.2,0.7\r\n';
writeFileSync(markup, execFileSync('iconv', ['-f', 'utf-8', '-t', 'cp1251'], { input: markupText }));

// ---- The server ----

const server = spawn(okb, ['serve', join(examples, 'car.okb'), join(examples, 'houseplant.okb'),
  join(examples, 'computer.okb'), markup, '--port', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
let serverLog = '';
const base = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('okb serve не запустился: ' + serverLog)), 30000);
  server.stderr.on('data', (d) => {
    serverLog += d;
    const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(serverLog);
    if (m) { clearTimeout(timer); resolve(`http://127.0.0.1:${m[1]}`); }
  });
  server.on('exit', (code) => reject(new Error(`okb serve завершился (${code}): ${serverLog}`)));
});

// ---- The browser ----

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${join(work, 'profile')}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, ignoreDefaultArgs: ['--headless=new'] });

let failures = 0;
// allowed: console errors the test expects (a refusal the page shows).
async function test(name, body, allowed = null) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error' && !(allowed && allowed.test(m.text()))) problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(e.message));
  try {
    await body(page);
    assert.deepEqual(problems, [], 'ошибки на странице');
    console.log(`ok    ${name}`);
  } catch (e) {
    ++failures;
    console.log(`FAIL  ${name}\n${e.stack}`);
  } finally {
    await page.close();
  }
}

// ---- What the page shows ----

async function answeredOnPage(page) {
  return page.$$eval('#answered li', (items) => items.length);
}
async function resultsOnPage(page) {
  return page.$$eval('#results li', (items) => items.map((li) => ({
    p: li.querySelector('.p').textContent,
    name: li.querySelector('.name').textContent.replace(/^[+-] /, ''),
    mark: li.className === 'reliable' ? '+' : li.className === 'impossible' ? '-' : '',
  })));
}
// The consultation as the page holds it: the answers as typed, in order.
async function consultationOnPage(page) {
  return page.evaluate(() => ({
    method: document.querySelector('input[name=method]:checked').value,
    answers: [...document.querySelectorAll('#answered li')].map((li) => [Number(li.dataset.number), li.querySelector('.p').textContent]),
    off: [...document.querySelectorAll('#off-list li')].map((li) => Number(li.dataset.number)),
  }));
}
async function waitForAnswers(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#answered li').length === n, { timeout: 10000 }, count);
}

// The results of `okb consult BASE --case` of the same answers, from its protocol.
function resultsOfOkb(baseFile, consultation) {
  const header = ['case', ...consultation.answers.map((a) => `№${a[0]}`), 'off', 'method'];
  const row = ['web', ...consultation.answers.map((a) => a[1]), consultation.off.join(' '), consultation.method];
  const file = join(work, 'case.csv');
  writeFileSync(file, header.join(',') + '\n' + row.map((c) => `"${c}"`).join(',') + '\n');
  const out = execFileSync(okb, ['consult', baseFile, '--case', file, '--answers', '/dev/null'], { encoding: 'utf8' });
  const lines = out.split('\n');
  const from = lines.indexOf('Результат консультации:');
  assert.ok(from >= 0, out);
  const results = [];
  for (const line of lines.slice(from + 1)) {
    const m = /^(.) \((\d\.\d{5})\)  (.*)$/.exec(line);
    if (!m) break;
    results.push({ p: m[2], name: m[3], mark: m[1].trim() });
  }
  return results;
}

function sameResults(page, okbResults) {
  const key = (r) => `${r.name}\t${r.p}\t${r.mark}`;
  assert.deepEqual(page.map(key).sort(), okbResults.map(key).sort());
  assert.equal(page.length, okbResults.length);
  for (let k = 1; k < page.length; ++k) assert.ok(Number(page[k - 1].p) >= Number(page[k].p), 'по убыванию вероятности');
}

async function open(page, name, width = 1280, height = 900) {
  await page.setViewport({ width, height });
  await page.goto(`${base}/${name}`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('#results li');
}

// ---- The tests ----

for (const name of ['car', 'houseplant', 'computer']) {
  await test(`${name}: a whole consultation by clicks equals okb consult --case`, async (page) => {
    await open(page, name);
    const buttons = ['#quick-yes', '#quick-no', '#quick-unknown', '#quick-no'];
    for (let k = 0; k < 60; ++k) {
      if (await page.$eval('#finished', (e) => !e.hidden)) break;
      await page.click(buttons[k % buttons.length]);
      await waitForAnswers(page, k + 1);
    }
    assert.ok(await page.$eval('#finished', (e) => !e.hidden), 'консультация закончена');
    sameResults(await resultsOnPage(page), resultsOfOkb(join(examples, `${name}.okb`), await consultationOnPage(page)));
  });
}

for (const name of ['car', 'houseplant', 'computer']) await test(`${name}: a whole consultation by keyboard alone`, async (page) => {
  await open(page, name);
  const typed = ['5', '-4', '', '2,5', '-1,5'];
  for (let k = 0; k < 60; ++k) {
    if (await page.$eval('#finished', (e) => !e.hidden)) break;
    // The answer field has the focus after every answer.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
    if (k % 3 === 2) {
      // Shift+Tab from the field reaches the quick buttons: «Нет», then «Не знаю».
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'quick-unknown');
      await page.keyboard.press('Enter');
    } else {
      await page.keyboard.type(typed[k % typed.length]);
      await page.keyboard.press('Enter');
    }
    await waitForAnswers(page, k + 1);
  }
  assert.ok(await page.$eval('#finished', (e) => !e.hidden));
  const consultation = await consultationOnPage(page);
  assert.equal(consultation.answers[3][1], '2,5', 'the text as typed');
  sameResults(await resultsOnPage(page), resultsOfOkb(join(examples, `${name}.okb`), consultation));
});

await test('car: a wrong answer is refused with the answer field message', async (page) => {
  await open(page, 'car');
  await page.keyboard.type('9');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#fault:not([hidden])');
  assert.match(await page.$eval('#fault', (e) => e.textContent), /Введено неверное значение/);
  assert.equal(await answeredOnPage(page), 0);
}, /status of 400/);

await test('car: switching the asked evidence off by keyboard, and on again', async (page) => {
  await open(page, 'car');
  for (const b of ['#quick-yes', '#quick-no']) {
    const n = await answeredOnPage(page);
    await page.click(b);
    await waitForAnswers(page, n + 1);
  }
  const asked = await page.$eval('#question-text', (e) => e.textContent);
  await page.focus('#switch-off');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelectorAll('#off-list li').length === 1, { timeout: 10000 });
  assert.equal(await page.$eval('#off-area', (e) => e.hidden), false);
  assert.equal(await page.$eval('#off-list li .name', (e) => e.textContent), asked);
  assert.notEqual(await page.$eval('#question-text', (e) => e.textContent), asked, 'another evidence is asked');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'answer');
  const consultation = await consultationOnPage(page);
  assert.equal(consultation.answers.length, 2);
  assert.equal(consultation.off.length, 1);
  sameResults(await resultsOnPage(page), resultsOfOkb(join(examples, 'car.okb'), consultation));
  await page.click('#off-list li button');
  await page.waitForFunction(() => document.getElementById('off-area').hidden, { timeout: 10000 });
  assert.equal(await page.$eval('#question-text', (e) => e.textContent), asked, 'asked again once switched on');
});

await test('car: withdrawing an answer', async (page) => {
  await open(page, 'car');
  for (const b of ['#quick-yes', '#quick-no', '#quick-yes', '#quick-unknown']) {
    const n = await answeredOnPage(page);
    await page.click(b);
    await waitForAnswers(page, n + 1);
  }
  const before = await consultationOnPage(page);
  await page.click('#answered li:nth-child(2) button');
  await waitForAnswers(page, 3);
  const after = await consultationOnPage(page);
  assert.deepEqual(after.answers, [before.answers[0], before.answers[2], before.answers[3]]);
  sameResults(await resultsOnPage(page), resultsOfOkb(join(examples, 'car.okb'), after));
  await page.click('#restart');
  await waitForAnswers(page, 0);
});

await test('houseplant: the three explanations and the chart', async (page) => {
  await open(page, 'houseplant');
  for (const b of ['#quick-yes', '#quick-no', '#quick-yes']) {
    const n = await answeredOnPage(page);
    await page.click(b);
    await waitForAnswers(page, n + 1);
  }
  const title = async () => page.$eval('#explanation h3', (e) => e.textContent);
  await page.click('#why');
  await page.waitForSelector('#explanation table');
  assert.equal(await title(), 'Почему этот вопрос?');
  const top = (await resultsOnPage(page))[0].name;
  await page.click('#results li:first-child .buttons button:first-child');
  await page.waitForFunction(() => document.querySelector('#explanation h3').textContent === 'Как получен результат?');
  assert.match(await page.$eval('#explanation', (e) => e.textContent), new RegExp(top.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')));
  assert.equal(await page.$$eval('#explanation tbody tr', (r) => r.length), 4, 'the prior and three answers');
  await page.click('#results li:first-child .buttons button:last-child');
  await page.waitForFunction(() => document.querySelector('#explanation h3').textContent === 'Что может изменить результат?');
  await page.click('#chart-button');
  await page.waitForSelector('#chart svg polyline');
  const lines = await page.$$eval('#chart svg polyline', (p) => p.map((e) => e.getAttribute('points').split(' ').length));
  assert.ok(lines.length >= 1 && lines.every((n) => n === 4), 'a line per outcome, a point per step and the prior');
  assert.equal(await page.$$eval('#chart .chart-steps li', (l) => l.length), 3);
});

await test('car: downloading the protocol and going on from an uploaded case', async (page) => {
  await open(page, 'car');
  const downloads = join(work, 'downloads');
  mkdirSync(downloads);
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  for (const b of ['#quick-yes', '#quick-no']) {
    const n = await answeredOnPage(page);
    await page.click(b);
    await waitForAnswers(page, n + 1);
  }
  await page.click('#protocol');
  const file = join(downloads, 'car-protocol.txt');
  for (let k = 0; k < 100 && !existsSync(file); ++k) await new Promise((r) => setTimeout(r, 100));
  const protocol = new TextDecoder('windows-1251').decode(readFileSync(file));
  assert.match(protocol, /Протокол консультации/);
  assert.match(protocol, /КУ \(5\)/);
  assert.match(protocol, /\r\n/);

  await page.click('#case');
  const csv = join(downloads, 'car-case.csv');
  for (let k = 0; k < 100 && !existsSync(csv); ++k) await new Promise((r) => setTimeout(r, 100));
  assert.match(readFileSync(csv, 'utf8'), /^# base: car\.okb sha256:/);

  // The first case of the bundled case file, uploaded, goes on as okb consult --case has it.
  await page.click('#restart');
  await waitForAnswers(page, 0);
  const input = await page.$('#upload');
  await input.uploadFile(join(examples, 'car-cases.csv'));
  await page.waitForFunction(() => document.querySelectorAll('#answered li').length > 5);
  // The first case's line: after the comment lines and the header.
  const caseLines = readFileSync(join(examples, 'car-cases.csv'), 'utf8').split('\n');
  const header = caseLines.findIndex((line) => !line.startsWith('#'));
  const out = execFileSync(okb, ['consult', join(examples, 'car.okb'), '--case', join(examples, 'car-cases.csv'),
    '--row', String(header + 2), '--answers', '/dev/null'], { encoding: 'utf8' });
  const lines = out.split('\n');
  const results = [];
  for (const line of lines.slice(lines.indexOf('Результат консультации:') + 1)) {
    const m = /^(.) \((\d\.\d{5})\)  (.*)$/.exec(line);
    if (!m) break;
    results.push({ p: m[2], name: m[3], mark: m[1].trim() });
  }
  sameResults(await resultsOnPage(page), results);
});

await test('markup in the base reaches the page as text', async (page) => {
  await open(page, 'markup');
  assert.equal(await page.$eval('#question-text', (e) => e.textContent), '<script>document.title="вопрос"</script>');
  assert.match(await page.$eval('#description', (e) => e.textContent), /<script>/);
  assert.equal(await page.$$eval('script', (s) => s.length), 1, 'only the page\'s own script');
  assert.equal(await page.$$eval('img', (s) => s.length), 0);
  assert.equal(await page.title(), 'Ostrel — markup');
  const names = (await resultsOnPage(page)).map((r) => r.name);
  assert.ok(names.includes('<script>исход</script>'));
});

await test('the list of bases, and screenshots at desktop and phone widths', async (page) => {
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(`${base}/`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('#bases li');
  assert.deepEqual(await page.$$eval('#bases a', (a) => a.map((e) => e.textContent)), ['car', 'houseplant', 'computer', 'markup']);
  await page.click('#bases li:nth-child(2) a');
  await page.waitForSelector('#results li');
  assert.equal(await page.title(), 'Ostrel — houseplant');
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  for (const [width, height, label] of [[1280, 900, 'desktop'], [390, 844, 'phone']]) {
    await open(page, 'car', width, height);
    for (const b of ['#quick-yes', '#quick-no', '#quick-yes']) {
      const n = await answeredOnPage(page);
      await page.click(b);
      await waitForAnswers(page, n + 1);
    }
    await page.click('#results li:first-child .buttons button:first-child');
    await page.waitForSelector('#explanation table');
    await page.click('#chart-button');
    await page.waitForSelector('#chart svg polyline');
    // Nothing wider than the screen but the tables, which scroll in their box.
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'no sideways scrolling');
    await page.screenshot({ path: join(shots, `car-${label}.png`), fullPage: true });
  }
});

await browser.close();
server.kill('SIGTERM');
await new Promise((r) => server.on('exit', r));
assert.match(serverLog, /работа завершена/, 'okb serve ends cleanly on SIGTERM');
rmSync(work, { recursive: true, force: true });
console.log(failures === 0 ? 'Все проверки в браузере прошли.' : `Не прошли проверки: ${failures}`);
process.exit(failures === 0 ? 0 : 1);

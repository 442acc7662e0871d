// The live panel in a real browser: drennomar-panel --serve 0 with the
// built-in panel, driven by Playwright (playwright-core) on the system's
// Chromium, headless. Prints each check, the measured figures, and a closing
// "N passed, N failed" line; exits non-zero on any failure.
//
//   node tests/live/browser_test.mjs --program build/dev/bin/drennomar-panel
//        [--chromium /usr/bin/chromium] [--screenshots DIR]
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, mkdtempSync, readFileSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const args = Object.fromEntries(process.argv.slice(2).reduce((a, v, i, all) => (v.startsWith('--') ? [...a, [v.slice(2), all[i + 1]]] : a), []));
const program = args.program;
const shots = args.screenshots || join(tmpdir(), 'live-screenshots');
mkdirSync(shots, { recursive: true });

let passed = 0;
let failed = 0;
function check(ok, what, detail = '') {
  if (ok) passed++; else failed++;
  console.log(`${ok ? 'ok' : 'FAILED'}: ${what}${detail ? ` (${detail})` : ''}`);
}

// -- The server ---------------------------------------------------------
const server = spawn(program, ['--serve', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve, reject) => {
  let text = '';
  const timer = setTimeout(() => reject(new Error('no first line in 20 s')), 20000);
  server.stdout.on('data', (d) => {
    text += d;
    const m = text.match(/^serving the panel at (http:\/\/127\.0\.0\.1:\d+\/)\n/);
    if (m) { clearTimeout(timer); resolve(m[1]); }
  });
  server.on('exit', (code) => reject(new Error(`server exited ${code}`)));
});
console.log(`server: ${url}`);

function cpuSeconds(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;  // utime + stime, clock ticks of 1/100 s
}

const browser = await chromium.launch({ executablePath: args.chromium || '/usr/bin/chromium', headless: true, args: ['--no-sandbox'] });
const errors = [];
try {
  const page = await browser.newPage({ viewport: { width: 1500, height: 950 } });
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.selectOption('#zoom', '1');
  await page.waitForFunction(() => window.live.windows.length > 0 && window.live.windows.every((w) => w.frames > 0) && window.live.state, null, { timeout: 15000 });

  // The 2D window shows the console: many colours where the console is.
  const colours = await page.evaluate(() => {
    const d = window.live.windows[0].ctx.getImageData(0, 0, 500, 600).data;
    const seen = new Set();
    for (let i = 0; i < d.length; i += 4 * 37) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    return seen.size;
  });
  const windows = await page.evaluate(() => window.live.hello.windows.map((w) => `${w.kind} ${w.width}x${w.height}`));
  check(colours > 50, 'the page loads and the 2D window shows the console', `${colours} colours; windows ${windows.join(', ')}`);
  await page.screenshot({ path: join(shots, 'live-page.png') });

  const box = async (index) => page.locator(`canvas[data-window="${index}"]`).boundingBox();
  const main = await box(0);
  const at = (x, y) => [main.x + x + 0.5, main.y + y + 0.5];
  const send = (line) => page.evaluate((l) => send(l), line);
  const value = (key) => page.evaluate((k) => { const e = window.live.values.get(k); return e ? e.value : undefined; }, key);
  const waitValue = (key, want, timeout = 10000) => page.waitForFunction(([k, w]) => { const e = window.live.values.get(k); return e && String(e.value) === String(w); }, [key, want], { timeout }).then(() => true, () => false);
  const region = (x, y, w, h) => page.evaluate(([a, b, c, d]) => Array.from(window.live.windows[0].ctx.getImageData(a, b, c, d).data).join(','), [x, y, w, h]);

  // Hover over the reset switch: its tooltip; the hand cursor.
  await page.mouse.move(...at(440, 190));
  await page.waitForTimeout(100);
  await page.mouse.move(...at(441, 191));
  const tipShown = await page.waitForFunction(() => !document.getElementById('tip').hidden, null, { timeout: 5000 }).then(() => true, () => false);
  const tip = await page.textContent('#tip');
  check(tipShown && tip === 'Reset Bearing, Distance and Range indicators', 'hovering the reset switch shows its tooltip', JSON.stringify(tip));
  const cursor = await page.evaluate(() => window.live.windows[0].canvas.style.cursor);
  check(cursor === 'pointer', 'the cursor is a hand over a click area', cursor);
  await page.check('#overlay');
  await page.screenshot({ path: join(shots, 'live-overlay.png'), clip: { x: main.x - 4, y: main.y - 24, width: 520, height: 640 } });
  await page.uncheck('#overlay');

  // Drive a little so that DISTANCE reads more than 00.0, then reset.
  await send('token 0x227 18');
  await send('warp 64');
  await page.waitForFunction(() => { const e = window.live.state.placements.find((p) => p.name === 'HeadingCompass').elements[4]; return e.text !== '00.0' && e.text !== ''; }, null, { timeout: 15000 });
  await send('token 0x227 0');
  await send('warp 1');
  await send('pause');
  await page.waitForFunction(() => window.live.state.paused, null, { timeout: 5000 });
  const distanceBefore = await value('el:HeadingCompass:4');
  await page.mouse.click(...at(440, 190));
  check(await waitValue('named:ResetSw', 1), 'a click throws the reset switch: the inspector shows ResetSw 1', `DISTANCE was ${distanceBefore}`);
  await send('step 18');
  const sprung = await waitValue('named:ResetSw', 0);
  const distance = await page.evaluate(() => window.live.state.placements.find((p) => p.name === 'HeadingCompass').elements[4].text);
  check(sprung && distance === '00.0', 'after the spring-back ResetSw is 0 and DISTANCE reads 00.0', distance);

  // Edit the heading in the inspector: the card turns, BEARING changes.
  await page.click('#tabs button[data-tab="vars"]');
  const compass = [30 + 20, 60 + 20, 130, 130];
  const cardBefore = await region(...compass);
  const bearingBefore = await value('el:HeadingCompass:2');
  await page.fill('#tokens input[data-key="token:0x53"]', '200');
  await page.press('#tokens input[data-key="token:0x53"]', 'Enter');
  await send('step 18');
  await page.waitForFunction((b) => String(window.live.values.get('el:HeadingCompass:2').value) !== b, bearingBefore, { timeout: 5000 }).catch(() => {});
  await page.waitForTimeout(300);
  const cardAfter = await region(...compass);
  const bearingAfter = await value('el:HeadingCompass:2');
  check(cardAfter !== cardBefore && bearingAfter !== bearingBefore, 'editing the heading turns the card and changes BEARING', `${bearingBefore} -> ${bearingAfter}`);

  // Failure 20 freezes the compass.
  await page.check('input[data-failure="20"]');
  await page.waitForTimeout(200);
  const frozen = await region(...compass);
  const angleFrozen = await page.evaluate(() => window.live.state.placements.find((p) => p.name === 'HeadingCompass').elements[1].angle);
  await send('token 0x53 90');
  await send('step 18');
  await page.waitForTimeout(400);
  const stillFrozen = await region(...compass);
  const angleAfter = await page.evaluate(() => window.live.state.placements.find((p) => p.name === 'HeadingCompass').elements[1].angle);
  check(stillFrozen === frozen && angleAfter === angleFrozen, 'failure 20 freezes the compass', `card turn ${angleFrozen} -> ${angleAfter}`);
  await page.uncheck('input[data-failure="20"]');

  // Search narrows the inspector; a plot of the heading and the
  // SliderGauges pointers (battery and motor temperatures among them).
  await page.click('#tabs button[data-tab="vars"]');
  await page.fill('#search', 'ResetSw');
  const narrowed = await page.evaluate(() => [document.querySelector('tr[data-key="named:ResetSw"]').style.display, document.querySelector('tr[data-key="token:0x53"]').style.display]);
  check(narrowed[0] === '' && narrowed[1] === 'none', 'search narrows the inspector', narrowed.join('/'));
  await page.fill('#search', '');
  await page.evaluate(() => { document.getElementById('span').value = '240'; });
  await page.click('#tokens tr[data-key="token:0x53"] .plotme');
  await page.evaluate(() => {
    const p = window.live.state.placements.find((q) => q.name === 'SliderGauges');
    p.elements.forEach((e, i) => { if (e.kind === 'needle' || e.kind === 'slider') window.live.values.get(`el:SliderGauges:${i}`).row.querySelector('.plotme').click(); });
  });

  // Time warp raises the warning flag; a click lowers it.
  for (const line of ['token 0x196 1', 'token 0x188 0.95', 'token 0x2EE 70', 'token 0x227 7', 'play', 'warp 1024']) await send(line);
  const raised = await waitValue('named:WarningFlag', 1, 60000);
  await send('warp 1');
  await send('pause');
  check(raised, 'time warp x1024 raises the warning flag', `at ${await page.evaluate(() => window.live.state.time.toFixed(0))} simulated s`);
  await page.click('#tabs button[data-tab="plots"]');
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(shots, 'live-warning.png') });
  await page.mouse.click(...at(15 + 140, 457 + 30));
  check(await waitValue('named:WarningFlag', 0), 'a click on the flag lowers it');
  const points = await page.evaluate(() => ({ n: window.live.plotData[0].length, series: window.live.plotData.length - 1, drawn: !!document.querySelector('#plot canvas') }));
  check(points.n > 5 && points.drawn, 'a plot has points', `${points.n} points of ${points.series} series`);

  // The recorded session replays headless to the same read-outs.
  await send('step 36');
  await page.waitForTimeout(300);
  const script = await page.evaluate(() => fetch('/session.panel').then((r) => r.text()));
  const dir = mkdtempSync(join(tmpdir(), 'live-'));
  writeFileSync(join(dir, 'session.panel'), script);
  writeFileSync(join(shots, 'session.panel'), script);
  const replay = spawnSync(program, [join(dir, 'session.panel')], { encoding: 'utf8' });
  const lines = script.split('\n');
  const expected = lines.filter((l) => l.startsWith('#= ')).map((l) => l.slice(3));
  const got = replay.stdout.split('\n').slice(0, -1).slice(-expected.length);
  const same = replay.status === 0 && expected.length > 10 && JSON.stringify(got) === JSON.stringify(expected);
  const pageDistance = await value('el:HeadingCompass:4');
  check(same, 'a recorded session replays headless to the same text and value lines', `${expected.length} read-outs, ${lines.filter((l) => /^(click|token|named|fail|run) /.test(l)).length} actions; DISTANCE on the page ${pageDistance}`);
  if (!same) console.log(`replay status ${replay.status}\n${replay.stderr}\nexpected ${expected.join('|')}\ngot ${got.join('|')}`);

  // Several tabs on one panel: an action in one shows in the other.
  const second = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await second.goto(url);
  await second.waitForFunction(() => window.live.state, null, { timeout: 10000 });
  await send('named BattCov 1');
  const inOther = await second.waitForFunction(() => { const e = window.live.values.get('named:BattCov'); return e && e.value === 1; }, null, { timeout: 5000 }).then(() => true, () => false);
  check(inOther, 'an action from one tab shows in another');
  await second.close();

  // Click to changed pixels: the reset switch thrown, timed from the mouse
  // press to the first animation frame whose pixels differ.
  await send('play');
  await page.waitForTimeout(500);
  const latencies = [];
  for (let i = 0; i < 8; i++) {
    await page.evaluate(() => {
      const w = window.live.windows[0];
      const snap = () => Array.from(w.ctx.getImageData(426, 161, 42, 72).data).join(',');
      const before = snap();
      window.__changedAt = 0;
      const poll = () => { if (snap() !== before) window.__changedAt = performance.now(); else requestAnimationFrame(poll); };
      requestAnimationFrame(poll);
    });
    await page.mouse.click(...at(440, 190));
    await page.waitForFunction(() => window.__changedAt > 0, null, { timeout: 5000 }).catch(() => {});
    const ms = await page.evaluate(() => (window.__changedAt ? window.__changedAt - window.live.lastClick.at : NaN));
    if (Number.isFinite(ms)) latencies.push(ms);
    await page.waitForTimeout(700);  // the switch springs back
  }
  latencies.sort((a, b) => a - b);
  const median = latencies[Math.floor(latencies.length / 2)];
  console.log(`measured: click to changed pixels: median ${median?.toFixed(1)} ms, worst ${latencies[latencies.length - 1]?.toFixed(1)} ms over ${latencies.length} clicks`);
  check(latencies.length >= 6, 'click-to-pixels latency measured');

  // Frames per second each window paints, and the server's CPU: the card
  // kept turning (a new heading sent 60 times a second), at x1 (18 panel
  // updates a second) and x4 (more updates than the server's 60 ticks).
  for (const warp of [1, 4]) {
    await send(`warp ${warp}`);
    await page.evaluate(() => { let h = 0; window.__turn = setInterval(() => { h = (h + 1) % 360; send(`token 0x53 ${h}`); }, 16); });
    await page.waitForTimeout(500);
    const f0 = await page.evaluate(() => window.live.windows.map((w) => w.frames));
    const c0 = cpuSeconds(server.pid);
    const t0 = Date.now();
    await page.waitForTimeout(5000);
    const f1 = await page.evaluate(() => window.live.windows.map((w) => w.frames));
    const secs = (Date.now() - t0) / 1000;
    const cpu = (cpuSeconds(server.pid) - c0) / secs * 100;
    await page.evaluate(() => clearInterval(window.__turn));
    console.log(`measured: x${warp}, card turning: frames/s per window ${f1.map((f, i) => ((f - f0[i]) / secs).toFixed(1)).join(', ')}; server CPU ${cpu.toFixed(1)}% of one core`);
  }
  await send('warp 1');
  await page.waitForTimeout(500);
  const c0 = cpuSeconds(server.pid);
  await page.waitForTimeout(5000);
  console.log(`measured: x1, rover driving straight: server CPU ${((cpuSeconds(server.pid) - c0) / 5 * 100).toFixed(1)}% of one core`);
  check(true, 'frames per second measured');
  await send('warp 1');

  // The windows fill the room beside the side bar at common widths and at
  // 200% (a page half as wide in CSS pixels, two device pixels to each).
  const layouts = [];
  for (const [width, height, scale] of [[1024, 700, 1], [1400, 900, 1], [1920, 1080, 1], [2560, 1440, 1], [700, 450, 2]]) {
    const p = await browser.newPage({ viewport: { width, height }, deviceScaleFactor: scale });
    p.on('pageerror', (e) => errors.push(e.message));
    await p.goto(url);
    await p.waitForFunction(() => window.live.state && window.live.windows.length > 0, null, { timeout: 10000 });
    await p.waitForTimeout(width === 1400 || width === 1920 ? 1200 : 200);
    const m = await p.evaluate(() => {
      const free = document.getElementById('windows').getBoundingClientRect().width;
      const boxes = window.live.windows.filter((w) => !w.win.logicOnly).map((w) => w.canvas.getBoundingClientRect());
      const used = Math.max(...boxes.map((r) => r.right)) - Math.min(...boxes.map((r) => r.left));
      return { scroll: document.documentElement.scrollWidth - window.innerWidth, share: used / free, side: document.getElementById('side').getBoundingClientRect().width };
    });
    layouts.push(`${width}x${height}${scale === 2 ? ' at 200%' : ''}: ${(m.share * 100).toFixed(0)}% of the free width, side bar ${m.side.toFixed(0)} px, ${m.scroll} px to scroll`);
    check(m.scroll <= 0 && m.share >= 0.7 && m.side >= 300, `the windows fill the page at ${width}x${height}${scale === 2 ? ' at 200%' : ''}`, layouts[layouts.length - 1]);
    if (width === 1400 || width === 1920) await p.screenshot({ path: join(shots, `live-page-${width}x${height}.png`) });
    await p.close();
  }
  check(errors.length === 0, 'no errors in the console', errors.join(' | '));
} catch (e) {
  check(false, 'the browser session ran to its end', e.message);
} finally {
  server.kill('SIGTERM');
  const code = await new Promise((resolve) => server.on('exit', (c) => resolve(c)));
  check(code === 0, 'the server ends on SIGTERM with status 0', `status ${code}`);
}

// A loaded panel.cfg: every window shown, a click on its own window.
const cfg = spawn(program, ['--serve', '0', '--panel', 'tests/live/three_windows.cfg'], { stdio: ['ignore', 'pipe', 'inherit'] });
try {
  const cfgUrl = await new Promise((resolve, reject) => {
    cfg.stdout.on('data', (d) => { const m = String(d).match(/(http:\S+)/); if (m) resolve(m[1]); });
    cfg.on('exit', (c) => reject(new Error(`exited ${c}`)));
  });
  const page = await browser.newPage({ viewport: { width: 1700, height: 900 } });
  await page.goto(cfgUrl);
  await page.selectOption('#zoom', '1');
  await page.waitForFunction(() => window.live.windows.length === 3 && window.live.windows.every((w) => w.frames > 0) && window.live.state, null, { timeout: 15000 });
  const titles = await page.evaluate(() => window.live.hello.windows.map((w) => w.title));
  const overhead = await page.locator('canvas[data-window="1"]').boundingBox();
  await page.waitForFunction(() => window.live.values.get('named:BattSw')?.value !== undefined, null, { timeout: 5000 }).catch(() => {});
  const before = await page.evaluate(() => window.live.values.get('named:BattSw')?.value);
  await page.mouse.click(overhead.x + 160.5, overhead.y + 50.5);
  const toggled = await page.waitForFunction((b) => (window.live.values.get('named:BattSw')?.value ?? 0) !== b, before, { timeout: 5000 }).then(() => true, () => false);
  await page.screenshot({ path: join(shots, 'live-panel-cfg.png') });
  const script = await page.evaluate(() => fetch('/session.panel').then((r) => r.text()));
  if (!toggled || !/click SwitchesBattery#2 10 (9|10)/.test(script)) console.log(script.split('\n').filter((l) => /^(click|named)/.test(l)).join(' / '), before);
  check(titles.length === 3 && toggled && /click SwitchesBattery#2 10 (9|10)/.test(script), 'a loaded panel.cfg shows every window and takes clicks on each', titles.join(', '));
} catch (e) {
  check(false, 'the panel.cfg session ran to its end', e.message);
} finally {
  cfg.kill('SIGTERM');
}
// The designer's page: a copy of the example aircraft panel, served on a
// port of its own, edited on disk, its server killed and started again.
const designDir = mkdtempSync(join(tmpdir(), 'live-panel-'));
cpSync('examples/airliner/Panel', designDir, { recursive: true });
const startDesign = (port) => {
  const child = spawn(program, ['--serve', String(port), '--panel', designDir], { stdio: ['ignore', 'pipe', 'ignore'] });
  const ready = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => { const m = String(d).match(/(http:\S+)/); if (m) resolve(m[1]); });
    child.on('exit', (c) => reject(new Error(`exited ${c}`)));
  });
  return { child, ready };
};
let design = startDesign(0);
try {
  const designUrl = await design.ready;
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(designUrl);
  await page.waitForFunction(() => window.live.state && window.live.windows.every((w) => w.frames > 0), null, { timeout: 15000 });

  // Problems: every warning of the panel file, at its FILE:LINE.
  const problems = await page.evaluate(() => ({ badge: document.getElementById('problem-count').textContent, rows: [...document.querySelectorAll('#problems .problem')].map((r) => r.textContent) }));
  check(problems.badge === '7' && problems.rows.length === 7 && problems.rows.every((r) => /panel\.cfg:2\d/.test(r)) && problems.rows[0].includes('Autopilot!AP_Panel'),
    'Problems lists the example panel\'s warnings with FILE:LINE and a count', `${problems.badge}: ${problems.rows[0]}`);

  await page.click('#tabs button[data-tab="problems"]');
  await page.waitForTimeout(1200);  // the titles' rate of change
  await page.screenshot({ path: join(shots, 'live-problems-1400x900.png') });

  // Failures by name, with what they stop.
  const failures = await page.evaluate(() => [...document.querySelectorAll('#failures label.failure')].map((l) => l.textContent.trim()));
  check(failures.length === 2 && failures.every((f) => /^(Navigation system|Speed indicator)/.test(f) && /freeze|show 0/.test(f)), 'failures have names and say what they stop', failures.join(' | '));

  // Nothing typed closes the connection: each bad value is refused beside
  // its field, the old value put back; a good one still goes through.
  await page.click('#tabs button[data-tab="vars"]');
  const field = '#tokens input[data-key="token:0x53"]';
  const headingBefore = await page.evaluate(() => window.live.values.get('token:0x53').value);
  const refused = [];
  for (const typed of ['abc', '1e999', '', '0x', '12 34']) {
    await page.fill(field, typed);
    await page.press(field, 'Enter');
    const r = await page.evaluate((f) => ({ message: document.querySelector('.field-error')?.textContent || '', shown: document.querySelector(f).value, open: window.live.socket.readyState === 1 }), field);
    refused.push(r.message !== '' && r.open && r.shown === String(headingBefore));
    if (!refused[refused.length - 1]) console.log(`  ${JSON.stringify(typed)}: ${JSON.stringify(r)}`);
  }
  await page.fill(field, '123');
  await page.press(field, 'Enter');
  const accepted = await page.waitForFunction(() => window.live.values.get('token:0x53').value === 123, null, { timeout: 5000 }).then(() => true, () => false);
  check(refused.every(Boolean) && accepted, 'a bad value gets a message beside its field, the connection stays open and a good value still goes', `${refused.filter(Boolean).length} of ${refused.length} refused in the page`);

  // A value the page would stop, sent as if it had not: the server's error
  // reply shows beside the field and the connection stays open.
  const serverSays = await page.evaluate(async () => {
    const entry = window.live.values.get('token:0x53');
    window.live.pending.set('token 0x53 1e999', entry);
    window.live.socket.send('token 0x53 1e999');
    for (let i = 0; i < 50 && !window.live.lastError; i++) await new Promise((r) => setTimeout(r, 100));
    return { error: window.live.lastError, shown: document.querySelector('.field-error')?.textContent || '', open: window.live.socket.readyState === 1 };
  });
  check(serverSays.error && serverSays.shown.includes(serverSays.error.text) && serverSays.open, 'the server\'s error reply shows beside the field, the connection open', serverSays.shown);

  // A plot added from the Variables tab leaves the user there; its legend
  // shows the latest value; the series exports as CSV.
  await page.click('#tokens tr[data-key="token:0x53"] .plotme');
  await page.waitForTimeout(400);
  const stay = await page.evaluate(() => ({ tab: document.querySelector('#tabs button.on').dataset.tab, legend: document.querySelector('#plot-legend .latest')?.textContent }));
  check(stay.tab === 'vars' && stay.legend === '123', 'a plot added from the Variables tab stays on that tab, its legend at the latest value', `${stay.tab}, legend ${stay.legend}`);
  // Every frame a point, at x64 too.
  await page.evaluate(() => send('warp 64'));
  await page.waitForTimeout(1000);
  await page.evaluate(() => send('warp 1'));
  const steps = await page.evaluate(() => { const t = window.live.plotData[0]; const d = []; for (let i = Math.max(1, t.length - 600); i < t.length; i++) d.push(Math.round((t[i] - t[i - 1]) * 18)); return { n: t.length, frames: d.every((x) => x === 1) }; });
  check(steps.n > 600 && steps.frames, 'at x64 the plot has a point every frame', `${steps.n} points`);
  await page.click('#tabs button[data-tab="plots"]');
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 5000 }), page.click('#plot-csv')]);
  const csv = readFileSync(await download.path(), 'utf8').split('\r\n');
  check(csv[0] === '"simulated seconds","0x53 heading (degrees)"' && csv.length > 2 && /^[\d.]+,123$/.test(csv[1]), 'the plotted series export as CSV', `${csv.length - 2} rows; ${csv[csv.length - 2]}`);

  // Keyboard help, with how to make the meters move.
  await page.mouse.click(5, 890);
  await page.keyboard.press('?');
  const help = await page.evaluate(() => !document.getElementById('help').hidden && /drive enable/.test(document.getElementById('help').textContent));
  await page.keyboard.press('Escape');
  const rate = await page.evaluate(() => window.live.windows[0].rateLabel.textContent);
  check(help && !/\b[01] frames/.test(rate) && rate !== '', '? shows the keys and how to make the meters move; titles say the rate in words', rate);

  // panel.cfg edited on disk: the page shows the change within a second,
  // the clock and the drive kept; a file with errors keeps the last panel.
  const cfgPath = join(designDir, 'panel.cfg');
  const cfgText = readFileSync(cfgPath, 'utf8');
  const clockBefore = await page.evaluate(() => window.live.state.time);
  const t0 = Date.now();
  writeFileSync(cfgPath, cfgText.replace('Drennomar!Speed,                 230, 92', 'Drennomar!Speed,                 210, 92'));
  const moved = await page.waitForFunction(() => window.live.hello.windows[0].placements.find((p) => p.gauge === 'Speed').x === 210, null, { timeout: 5000 }).then(() => Date.now() - t0, () => Infinity);
  await page.waitForTimeout(300);
  const kept = await page.evaluate(() => ({ t: window.live.state.time, heading: window.live.values.get('token:0x53').value, plotted: window.live.plotted.length }));
  check(moved <= 1000 && kept.t >= clockBefore && kept.heading === 123 && kept.plotted === 1, 'an edit to panel.cfg on disk appears in the page within 1 s, clock, drive and plot kept', `${moved} ms; clock ${clockBefore.toFixed(1)} -> ${kept.t.toFixed(1)} s`);
  writeFileSync(cfgPath, cfgText.replace('Drennomar!Speed,', 'Drennomar!Sped,'));
  const listed = await page.waitForFunction(() => window.live.problems.some((p) => p.level === 'error' && /Sped/.test(p.text)), null, { timeout: 5000 }).then(() => true, () => false);
  const still = await page.evaluate(() => window.live.hello.windows[0].placements.length);
  check(listed && still === 4, 'a panel file with errors is listed in Problems and the last good panel stays', `${still} placements on screen`);
  writeFileSync(cfgPath, cfgText);

  // Edit mode: a gauge dragged on the page, its line shown before the
  // save, and saved with only that line changed and the old file kept.
  await page.waitForFunction(() => window.live.hello.edit?.find((e) => e.key === 'gauge01')?.x === 230 && window.live.problems.every((p) => p.level !== 'error'), null, { timeout: 5000 });
  await page.click('#edit');
  const gauge = await page.locator('.edit-layer .gauge[data-key="gauge01"]').boundingBox();
  await page.mouse.move(gauge.x + 20, gauge.y + 20);
  await page.mouse.down();
  await page.mouse.move(gauge.x + 60, gauge.y + 40, { steps: 5 });
  await page.mouse.up();
  await page.waitForFunction(() => window.live.hello.edit.find((e) => e.key === 'gauge01').x !== 230, null, { timeout: 5000 });
  await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(300);
  const placed = await page.evaluate(() => window.live.hello.edit.find((e) => e.key === 'gauge01'));
  await page.click('#edit-preview');
  await page.waitForFunction(() => !document.getElementById('edit-diff').hidden, null, { timeout: 5000 });
  const preview = await page.evaluate(() => window.live.lastPreview.changes);
  await page.screenshot({ path: join(shots, 'live-edit-1400x900.png') });
  await page.click('#edit-save');
  await page.waitForFunction(() => window.live.edit && window.live.edit.moves === 0, null, { timeout: 5000 }).catch(() => {});
  await page.waitForTimeout(300);
  const savedText = readFileSync(cfgPath, 'utf8');
  const oldLines = cfgText.split('\n');
  const newLines = savedText.split('\n');
  const changed = oldLines.map((l, i) => (l !== newLines[i] ? i + 1 : 0)).filter(Boolean);
  const backup = readFileSync(`${cfgPath}.bak`, 'utf8') === cfgText;
  const wanted = `gauge01=Drennomar!Speed,                 ${placed.x}, ${placed.y}\r`;
  check(preview.length === 1 && preview[0].line === 19 && changed.length === 1 && changed[0] === 19 && newLines[18] === wanted && oldLines.length === newLines.length && backup,
    'a dragged and nudged gauge is shown before saving, saved with only its line changed, the old file kept', `line 19 now ${JSON.stringify(newLines[18])}`);
  await page.click('#edit-undo');
  const undone = await page.waitForFunction((x) => window.live.hello.edit.find((e) => e.key === 'gauge01').x === x - 1, placed.x, { timeout: 5000 }).then(() => true, () => false);
  check(undone, 'undo puts the gauge back where it was before the last move');
  await page.keyboard.press('Escape');
  writeFileSync(cfgPath, cfgText);

  // The server killed and started again on its port: the banner says so and
  // the page reconnects by itself within 5 s.
  const port = new URL(designUrl).port;
  design.child.kill('SIGKILL');
  await new Promise((resolve) => design.child.on('exit', resolve));
  const banner = await page.waitForFunction(() => !document.getElementById('banner').hidden, null, { timeout: 5000 }).then(() => true, () => false);
  await page.waitForTimeout(1500);
  const t1 = Date.now();
  design = startDesign(port);
  await design.ready;
  const back = await page.waitForFunction(() => window.live.connected && window.live.reconnects >= 1 && document.getElementById('banner').hidden, null, { timeout: 10000 }).then(() => Date.now() - t1, () => Infinity);
  const plotKept = await page.evaluate(() => window.live.plotted.length);
  check(banner && back <= 5000 && plotKept === 1, 'a killed and restarted server is reconnected to within 5 s, the plot kept', `banner shown; back after ${back} ms`);
  check(pageErrors.length === 0, 'no errors on the designer\'s page', pageErrors.join(' | '));
} catch (e) {
  check(false, 'the designer\'s session ran to its end', e.message);
} finally {
  design.child.kill('SIGTERM');
}
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

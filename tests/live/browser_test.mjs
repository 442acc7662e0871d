// The live panel in a real browser: drennomar-panel --serve 0 with the
// built-in panel, driven by Playwright (playwright-core) on the system's
// Chromium, headless. Prints each check, the measured figures, and a closing
// "N passed, N failed" line; exits non-zero on any failure.
//
//   node tests/live/browser_test.mjs --program build/dev/bin/drennomar-panel
//        [--chromium /usr/bin/chromium] [--screenshots DIR]
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, mkdtempSync, readFileSync } from 'node:fs';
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
  await browser.close();
  cfg.kill('SIGTERM');
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);

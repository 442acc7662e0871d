// The live panel's page: shows every window of the panel as the server
// paints it, sends what the user does as one-line messages, and shows the
// values the server reports (inspector, watch list, plots, trace).
'use strict';

const $ = (id) => document.getElementById(id);
const FT_PER_S_PER_KMH = 1 / 1.09728;  // 1 km/h in feet per second

const live = {
  hello: null,
  state: null,
  windows: [],            // per window: {canvas, ctx, overlay, queue, frames, lastFrame}
  values: new Map(),      // key -> {label, value, row, edit}
  pinned: new Set(),
  plotted: [],            // keys
  plotData: [[]],         // uPlot data: times, then one array per plotted key
  record: [],
  trace: [],
  stats: { patches: 0, framesPainted: [], lastPaint: [] },
  socket: null,
};
window.live = live;

function send(line) {
  if (live.socket && live.socket.readyState === WebSocket.OPEN) live.socket.send(line);
}

function connect() {
  const ws = new WebSocket(`ws://${location.host}/ws`);
  ws.binaryType = 'arraybuffer';
  live.socket = ws;
  ws.onopen = () => { $('status').textContent = 'connected'; live.retry = 0; };
  ws.onclose = (e) => {
    $('status').textContent = `closed (${e.code} ${e.reason || 'no reason'}); reconnecting…`;
    // The server went away or found the page idle: try again, more and more
    // slowly. A page it refused as malformed stays closed.
    if (e.code === 1003 || e.code === 1007 || e.code === 1009) { $('status').textContent = `closed (${e.code} ${e.reason})`; return; }
    live.retry = Math.min(10000, (live.retry || 500) * 2);
    setTimeout(connect, live.retry);
  };
  ws.onmessage = (e) => {
    if (typeof e.data === 'string') onJson(JSON.parse(e.data));
    else onFrame(e.data);
  };
}

// -- Frames -------------------------------------------------------------

function onFrame(buffer) {
  const v = new DataView(buffer);
  if (v.getUint8(0) !== 0x46) return;
  const index = v.getUint8(1);
  const count = v.getUint16(2, true);
  const frame = v.getUint32(4, true);
  const w = live.windows[index];
  if (!w) return;  // before the description of the windows
  w.received = (w.received || 0) + 1;
  let at = 12;
  const patches = [];
  for (let i = 0; i < count; i++) {
    const x = v.getUint16(at, true), y = v.getUint16(at + 2, true);
    const len = v.getUint32(at + 8, true);
    const png = new Blob([new Uint8Array(buffer, at + 12, len)], { type: 'image/png' });
    patches.push(createImageBitmap(png).then((bmp) => ({ x, y, bmp })));
    at += 12 + len;
  }
  // Frames are painted in the order they came.
  w.queue = w.queue.then(() => Promise.all(patches)).then((done) => {
    for (const p of done) { w.ctx.drawImage(p.bmp, p.x, p.y); p.bmp.close(); }
    w.frames++;
    w.lastFrame = frame;
    live.stats.patches += done.length;
    live.stats.framesPainted[index] = w.frames;
    live.stats.lastPaint[index] = performance.now();
  }).catch(() => {});
}

// -- Windows ------------------------------------------------------------

function buildWindows(hello) {
  const box = $('windows');
  box.textContent = '';
  live.windows = hello.windows.map((win) => {
    const sec = document.createElement('div');
    sec.className = 'window';
    sec.dataset.window = win.index;
    const h = document.createElement('h2');
    h.textContent = `${win.title || win.section} (${win.kind === 'vc' ? 'virtual cockpit' : '2D'}, ${win.width}×${win.height})`;
    const frame = document.createElement('div');
    frame.className = 'frame';
    const canvas = document.createElement('canvas');
    canvas.width = win.width;
    canvas.height = win.height;
    canvas.tabIndex = 0;
    canvas.dataset.window = win.index;
    const overlay = document.createElement('div');
    overlay.className = 'overlay';
    for (const p of win.placements) {
      for (const a of p.areas) addBox(overlay, a, a.click ? 'click' : 'area', `${p.name}: mouse area${a.click ? ' (click)' : ''}`);
      for (const e of p.elements) addBox(overlay, e, 'elem', `${p.name} element ${e.index} (${e.kind})`);
    }
    // Others' gauges that a panel file names: the panel draws them as
    // labelled boxes; here they only name themselves under the pointer.
    const others = document.createElement('div');
    others.className = 'overlay others';
    for (const ph of win.placeholders) {
      addBox(others, { x: ph.x, y: ph.y, w: ph.w || 24, h: ph.h || 24 }, 'ph', ph.reference);
    }
    frame.append(canvas, others, overlay);
    const fps = document.createElement('span');
    h.append(fps);
    sec.append(h, frame);
    // A logic-only section runs its gauges but shows nothing.
    if (win.logicOnly) sec.style.display = 'none';
    box.append(sec);
    const w = { fpsLabel: fps, win, canvas, ctx: canvas.getContext('2d', { willReadFrequently: true }), overlay, others, frame, queue: Promise.resolve(), frames: 0, lastFrame: -1, lastHover: 0 };
    wireMouse(w);
    return w;
  });
  applyZoom();
}

function addBox(parent, r, cls, title) {
  const d = document.createElement('div');
  d.className = cls;
  Object.assign(d.style, { left: `${r.x}px`, top: `${r.y}px`, width: `${r.w}px`, height: `${r.h}px` });
  d.title = title;
  parent.append(d);
  return d;
}

function applyZoom() {
  const zoom = $('zoom').value;
  for (const w of live.windows) {
    let s = Number(zoom);
    if (zoom === 'fit') {
      const room = Math.max(200, (document.body.clientWidth - 520) / Math.max(1, live.windows.length) - 20);
      s = Math.min(1, room / w.win.width);
    }
    w.scale = s;
    const css = { width: `${w.win.width * s}px`, height: `${w.win.height * s}px` };
    Object.assign(w.canvas.style, css);
    Object.assign(w.frame.style, css);
    for (const layer of [w.overlay, w.others]) {
      layer.style.transform = `scale(${s})`;
      layer.style.transformOrigin = '0 0';
      layer.style.width = `${w.win.width}px`;
      layer.style.height = `${w.win.height}px`;
    }
  }
}

function pixelOf(w, ev) {
  const r = w.canvas.getBoundingClientRect();
  return [Math.floor((ev.clientX - r.left) / w.scale), Math.floor((ev.clientY - r.top) / w.scale)];
}

function clickAreaAt(w, x, y) {
  return w.win.placements.some((p) => p.areas.some((a) => a.click && x >= a.x && y >= a.y && x < a.x + a.w && y < a.y + a.h));
}

function wireMouse(w) {
  const tip = $('tip');
  w.canvas.addEventListener('mousemove', (ev) => {
    const [x, y] = pixelOf(w, ev);
    w.canvas.style.cursor = clickAreaAt(w, x, y) ? 'pointer' : 'default';
    live.mouse = { window: w.win.index, x, y, cx: ev.clientX, cy: ev.clientY };
    const now = performance.now();
    if (now - w.lastHover > 40) { w.lastHover = now; send(`hover ${w.win.index} ${x} ${y}`); }
  });
  w.canvas.addEventListener('mouseleave', () => { tip.hidden = true; live.mouse = null; });
  w.canvas.addEventListener('mousedown', (ev) => {
    if (ev.button !== 0) return;
    const [x, y] = pixelOf(w, ev);
    live.lastClick = { at: performance.now(), window: w.win.index, x, y };
    send(`click ${w.win.index} ${x} ${y}`);
  });
}

/// With the overlay on: the gauge and element index of every box under the point.
function boxesAt(windowIndex, x, y) {
  if (!$('overlay').checked) return [];
  const win = live.hello.windows[windowIndex];
  const found = [];
  for (const p of win.placements) {
    for (const e of p.elements) {
      if (x >= e.x && y >= e.y && x < e.x + e.w && y < e.y + e.h) found.push(`${p.name} element ${e.index} (${e.kind})`);
    }
  }
  return found.slice(-4);
}

function onHover(m) {
  const tip = $('tip');
  const mouse = live.mouse;
  const boxes = mouse ? boxesAt(m.window, m.x, m.y) : [];
  if (!mouse || mouse.window !== m.window || (!m.tip && !boxes.length)) { tip.hidden = true; return; }
  tip.textContent = [m.tip, ...boxes].filter(Boolean).join('\n');
  tip.style.left = `${mouse.cx + 14}px`;
  tip.style.top = `${mouse.cy + 16}px`;
  tip.hidden = false;
}

// -- Values -------------------------------------------------------------

function fmt(v) {
  if (typeof v !== 'number') return String(v);
  if (Number.isInteger(v)) return String(v);
  return Math.abs(v) >= 1e6 ? v.toExponential(6) : v.toFixed(4);
}

function hex(n) { return `0x${n.toString(16).toUpperCase()}`; }

/// A row of a values table: label, value (editable when `edit` makes a message), pin, plot.
function valueRow(table, key, label, edit) {
  const tr = document.createElement('tr');
  tr.dataset.key = key;
  const name = document.createElement('td');
  name.textContent = label;
  const val = document.createElement('td');
  val.className = 'v';
  let input = null;
  if (edit) {
    input = document.createElement('input');
    input.dataset.key = key;
    input.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter') { send(edit(input.value.trim())); input.blur(); }
      ev.stopPropagation();
    });
    val.append(input);
  }
  const tools = document.createElement('td');
  const pin = document.createElement('button');
  pin.className = 'pin';
  pin.textContent = '☆';
  pin.title = 'Watch';
  pin.onclick = () => { live.pinned.has(key) ? live.pinned.delete(key) : live.pinned.add(key); pin.classList.toggle('on'); renderWatch(); };
  const plot = document.createElement('button');
  plot.className = 'plotme';
  plot.textContent = '∿';
  plot.title = 'Plot';
  plot.onclick = () => addPlot(key);
  tools.append(pin, plot);
  tr.append(name, val, tools);
  table.append(tr);
  const entry = { key, label, value: undefined, row: tr, cell: val, input };
  live.values.set(key, entry);
  return entry;
}

function setValue(key, value) {
  const e = live.values.get(key);
  if (!e) return;
  if (e.value === value) return;
  const first = e.value === undefined;
  e.value = value;
  const text = typeof value === 'number' ? fmt(value) : String(value);
  if (e.input) { if (document.activeElement !== e.input) e.input.value = text; }
  else e.cell.textContent = text;
  if (!first) {
    e.changedAt = performance.now();
    e.row.classList.remove('changed');
    void e.row.offsetWidth;
    e.row.classList.add('changed');
  }
}

function buildInspector(hello) {
  live.values.clear();
  const tokens = $('tokens');
  tokens.textContent = '';
  for (const [id, name] of hello.tokens) {
    valueRow(tokens, `token:${hex(id)}`, `${hex(id)} ${name}`, (v) => `token ${hex(id)} ${v}`);
  }
  const fails = $('failures');
  fails.textContent = '';
  for (const key of hello.failures) {
    const l = document.createElement('label');
    l.style.marginRight = '10px';
    const c = document.createElement('input');
    c.type = 'checkbox';
    c.dataset.failure = key;
    c.onchange = () => send(`fail ${key} ${c.checked ? 'on' : 'off'}`);
    l.append(c, ` ${key}`);
    fails.append(l);
  }
  $('named').textContent = '';
  const els = $('elements');
  els.textContent = '';
  live.elementKinds = new Map();
  for (const win of hello.windows) {
    for (const p of win.placements) {
      const d = document.createElement('details');
      const s = document.createElement('summary');
      s.textContent = `${p.name} (window ${win.index}, ${p.w}×${p.h} at ${p.x},${p.y})`;
      const t = document.createElement('table');
      t.className = 'values';
      d.append(s, t);
      els.append(d);
      for (const e of p.elements) {
        valueRow(t, `el:${p.name}:${e.index}`, `${e.index} ${e.kind}`, null);
      }
    }
  }
}

function elementText(e) {
  const parts = [];
  if (e.kind === 'string') parts.push(JSON.stringify(e.text));
  else if (e.kind === 'needle') parts.push(`value ${fmt(e.value)} turn ${fmt(e.angle)}°`);
  else if (e.kind === 'slider') parts.push(`value ${fmt(e.value_x)},${fmt(e.value)} offset ${fmt(e.offset_x)},${fmt(e.offset_y)}`);
  else if (e.kind === 'icon') parts.push(`value ${fmt(e.value)} image ${e.image}`);
  if (e.resource !== undefined) parts.push(`bitmap ${e.resource}`);
  parts.push(`flags ${hex(e.flags)}${e.hidden ? ' HIDDEN' : ''}`);
  return parts.join(' · ');
}

function onState(s) {
  live.state = s;
  $('play').textContent = s.paused ? 'Play' : 'Pause';
  $('warp').value = String(s.warp);
  const t = s.time;
  const hh = Math.floor(t / 3600), mm = Math.floor(t / 60) % 60, ss = (t % 60).toFixed(1).padStart(4, '0');
  $('clock').textContent = `${hh}:${String(mm).padStart(2, '0')}:${ss} (frame ${s.frame})`;
  for (const [id, v] of s.tokens) setValue(`token:${hex(id)}`, v);
  const named = $('named');
  for (const [name, v] of s.named) {
    const key = `named:${name}`;
    if (!live.values.has(key)) valueRow(named, key, name, (x) => `named ${name} ${x}`);
    setValue(key, v);
  }
  const active = new Set(s.failures);
  for (const c of document.querySelectorAll('[data-failure]')) c.checked = active.has(Number(c.dataset.failure));
  for (const p of s.placements) {
    p.elements.forEach((e, i) => {
      setValue(`el:${p.name}:${i}`, elementText(e));
      live.numbers.set(`el:${p.name}:${i}`, e.kind === 'needle' ? e.value : e.kind === 'string' ? Number(e.text) : e.value);
    });
  }
  for (const [id, v] of s.tokens) live.numbers.set(`token:${hex(id)}`, v);
  for (const [name, v] of s.named) live.numbers.set(`named:${name}`, v);
  renderWatch();
  samplePlot(s.time);
  syncSliders();
  applySearch();
}
live.numbers = new Map();

function renderWatch() {
  const t = $('watch');
  t.textContent = '';
  for (const key of live.pinned) {
    const e = live.values.get(key);
    if (!e) continue;
    const tr = document.createElement('tr');
    const a = document.createElement('td');
    a.textContent = key.startsWith('el:') ? `${key.slice(3)} ${e.label}` : e.label;
    const b = document.createElement('td');
    b.className = 'v';
    b.textContent = typeof e.value === 'number' ? fmt(e.value) : e.value;
    tr.append(a, b);
    t.append(tr);
  }
}

function applySearch() {
  const q = $('search').value.trim().toLowerCase();
  const recent = $('changing').checked ? performance.now() - 5000 : -Infinity;
  for (const e of live.values.values()) {
    const hit = (!q || e.key.toLowerCase().includes(q) || e.label.toLowerCase().includes(q) || String(e.value).toLowerCase().includes(q)) &&
      (recent === -Infinity || (e.changedAt || -Infinity) >= recent);
    e.row.style.display = hit ? '' : 'none';
  }
  if (q) for (const d of document.querySelectorAll('#elements details')) {
    if ([...d.querySelectorAll('tr')].some((r) => r.style.display !== 'none')) d.open = true;
  }
}

// -- Plots --------------------------------------------------------------

let plot = null;

function addPlot(key) {
  if (live.plotted.includes(key)) return;
  live.plotted.push(key);
  live.plotData.push(live.plotData[0].map(() => null));
  makePlot();
  showTab('plots');
}

function plotLabel(key) {
  const e = live.values.get(key);
  if (!e) return key;
  return key.startsWith('el:') ? `${key.split(':')[1]} ${e.label}` : e.label;
}

function makePlot() {
  const box = $('plot');
  box.textContent = '';
  plot = null;
  if (!window.uPlot) { box.textContent = 'Plots need uPlot, which this build lacks.'; return; }
  if (!live.plotted.length) return;
  const colours = ['#c33', '#36c', '#393', '#c90', '#939', '#099', '#666', '#f60'];
  plot = new uPlot({
    width: 460, height: 260,
    scales: { x: { time: false } },
    axes: [{ label: 'simulated seconds' }, {}],
    series: [{ label: 't (s)' }, ...live.plotted.map((k, i) => ({ label: plotLabel(k), stroke: colours[i % colours.length], width: 1.5 }))],
  }, live.plotData, box);
}

function samplePlot(t) {
  if (!live.plotted.length) return;
  const d = live.plotData;
  if (d[0].length && d[0][d[0].length - 1] === t) return;
  d[0].push(t);
  live.plotted.forEach((k, i) => { const v = live.numbers.get(k); d[i + 1].push(Number.isFinite(v) ? v : null); });
  const span = Number($('span').value) * 60;
  while (d[0].length > 2 && d[0][0] < t - span) for (const a of d) a.shift();
  if (plot) plot.setData(d);
}

// -- Drive controls -----------------------------------------------------

const sliders = [
  { key: 'token:0x4F', label: 'bank (degrees)', min: -30, max: 30, step: 0.5, send: (v) => `token 0x4F ${((v % 360) + 360) % 360}`, read: (v) => (v > 180 ? v - 360 : v) },
  { key: 'token:0x4D', label: 'pitch (+ nose down)', min: -25, max: 25, step: 0.5, send: (v) => `token 0x4D ${v}` },
  { key: 'token:0x130', label: 'battery 1 charge', min: 0, max: 1, step: 0.01, send: (v) => `token 0x130 ${v}` },
  { key: 'token:0x12F', label: 'battery 2 charge', min: 0, max: 1, step: 0.01, send: (v) => `token 0x12F ${v}` },
  { key: 'token:0x196', label: 'drive enable', min: 0, max: 1, step: 1, send: (v) => `token 0x196 ${v}` },
  { key: 'token:0x188', label: 'drive load', min: 0, max: 1, step: 0.01, send: (v) => `token 0x188 ${v}` },
  { key: 'token:0x150', label: 'rate multiplier', min: 0, max: 200, step: 1, send: (v) => `token 0x150 ${v}` },
  { key: 'named:BattCov', label: 'BattCov (batteries cool)', min: 0, max: 1, step: 1, send: (v) => `named BattCov ${v}` },
  { key: 'token:0x227', label: 'ground speed (km/h)', min: 0, max: 20, step: 0.1, send: (v) => `token 0x227 ${v * FT_PER_S_PER_KMH}`, read: (v) => v / FT_PER_S_PER_KMH },
  { key: 'token:0x53', label: 'heading (degrees)', min: 0, max: 359, step: 1, send: (v) => `token 0x53 ${v}` },
];

function buildSliders() {
  const box = $('sliders');
  for (const s of sliders) {
    const row = document.createElement('label');
    row.className = 'slider';
    const input = document.createElement('input');
    Object.assign(input, { type: 'range', min: s.min, max: s.max, step: s.step });
    input.dataset.key = s.key;
    const out = document.createElement('output');
    input.oninput = () => { out.value = input.value; send(s.send(Number(input.value))); };
    row.append(s.label, input, out);
    box.append(row);
    s.input = input;
    s.output = out;
  }
}

function syncSliders() {
  for (const s of sliders) {
    const v = live.numbers.get(s.key);
    if (v === undefined || document.activeElement === s.input) continue;
    const shown = s.read ? s.read(v) : v;
    s.input.value = shown;
    s.output.value = fmt(Math.round(shown * 100) / 100);
  }
}

function onKey(ev) {
  if (ev.target.tagName === 'INPUT' || ev.target.tagName === 'SELECT') return;
  const speed = (live.numbers.get('token:0x227') || 0) / FT_PER_S_PER_KMH;
  const heading = live.numbers.get('token:0x53') || 0;
  let line = null;
  if (ev.key === 'ArrowUp') line = `token 0x227 ${Math.min(20, speed + 0.5) * FT_PER_S_PER_KMH}`;
  if (ev.key === 'ArrowDown') line = `token 0x227 ${Math.max(0, speed - 0.5) * FT_PER_S_PER_KMH}`;
  if (ev.key === 'ArrowLeft') line = `token 0x53 ${(heading + 358) % 360}`;
  if (ev.key === 'ArrowRight') line = `token 0x53 ${(heading + 2) % 360}`;
  if (ev.key === ' ') line = live.state && live.state.paused ? 'play' : 'pause';
  if (line) { ev.preventDefault(); send(line); }
}

// -- Messages -----------------------------------------------------------

function onJson(m) {
  switch (m.type) {
    case 'hello':
      live.hello = m;
      buildWindows(m);
      buildInspector(m);
      if (live.plotted.length) makePlot();
      break;
    case 'state': onState(m); break;
    case 'hover': onHover(m); break;
    case 'click': live.lastClickAnswer = m; break;
    case 'trace': {
      live.trace.push(...m.lines);
      if (live.trace.length > 500) live.trace.splice(0, live.trace.length - 500);
      $('trace-lines').textContent = live.trace.join('\n');
      break;
    }
    case 'record':
      $('record-lines').textContent = m.lines.join('\n');
      break;
    case 'status': $('status').textContent = m.text; break;
    default: break;
  }
}

function showTab(name) {
  for (const b of document.querySelectorAll('#tabs button')) b.classList.toggle('on', b.dataset.tab === name);
  for (const t of document.querySelectorAll('.tab')) t.classList.toggle('on', t.id === `tab-${name}`);
  if (name === 'record') fetch('/session.panel').then((r) => r.text()).then((t) => { $('record-lines').textContent = t; });
}

function init() {
  for (let f = 1; f <= 1024; f *= 2) {
    const o = document.createElement('option');
    o.value = String(f);
    o.textContent = `x${f}`;
    $('warp').append(o);
  }
  $('warp').onchange = () => send(`warp ${$('warp').value}`);
  $('play').onclick = () => send(live.state && live.state.paused ? 'play' : 'pause');
  $('step').onclick = () => send('step 1');
  $('overlay').onchange = () => $('windows').classList.toggle('show-overlay', $('overlay').checked);
  $('zoom').onchange = applyZoom;
  $('trace').onchange = () => { live.trace = []; send(`trace ${$('trace').checked ? 'on' : 'off'}`); };
  $('search').oninput = applySearch;
  $('changing').onchange = applySearch;
  $('rover').onchange = () => send(`rover ${$('rover').checked ? 'on' : 'off'}`);
  $('plot-clear').onclick = () => { live.plotted = []; live.plotData = [[]]; makePlot(); };
  for (const b of document.querySelectorAll('#tabs button')) b.onclick = () => showTab(b.dataset.tab);
  window.addEventListener('keydown', onKey);
  window.addEventListener('resize', applyZoom);
  buildSliders();
  connect();
  setInterval(() => send('ping'), 10000);
  // Frames painted a second, per window, in its title.
  setInterval(() => {
    for (const w of live.windows) {
      w.fps = w.frames - (w.lastCount || 0);
      w.lastCount = w.frames;
      if (w.fpsLabel) w.fpsLabel.textContent = ` · ${w.fps} frames/s`;
    }
  }, 1000);
}

init();

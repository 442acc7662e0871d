// The live panel's page: shows every window of the panel as the server
// paints it, sends what the user does as one-line messages, and shows the
// values the server reports (inspector, watch list, plots, trace), the
// panel file's problems, and lets a designer move and resize gauges and
// save them to the panel file.
//
// [SECTION] Connection: reconnects by itself, says so plainly
// [SECTION] Frames
// [SECTION] Windows and their layout
// [SECTION] Values, checked before they go
// [SECTION] Failures and problems
// [SECTION] Plots
// [SECTION] Drive controls and keys
// [SECTION] Edit mode
// [SECTION] Messages
'use strict';

const $ = (id) => document.getElementById(id);
const FT_PER_S_PER_KMH = 1 / 1.09728;  // 1 km/h in feet per second
// Waits before each try to reconnect: soon at first, then every 2 s, so
// that a restarted server is found within a few seconds.
const RECONNECT_MS = [250, 500, 1000, 2000];
const PLOT_COLOURS = ['#c33', '#36c', '#393', '#c90', '#939', '#099', '#666', '#f60', '#6c3', '#c39', '#39c', '#963', '#33c', '#9c9', '#c66', '#0c6'];  // one a series, 16 at most
// The longest time a plot keeps, in simulated seconds (240 minutes).
const PLOT_KEEP_S = 240 * 60;

const live = {
  hello: null,
  state: null,
  windows: [],            // per window: {canvas, ctx, overlay, queue, frames, lastFrame}
  values: new Map(),      // key -> {label, value, row, edit}
  numbers: new Map(),     // key -> the latest number, for plots and sliders
  pinned: new Set(),
  plotted: [],            // keys
  plotData: [[]],         // times, then one array per plotted key: every sample kept
  pending: new Map(),     // message sent from a field -> that field's entry
  record: [],
  trace: [],
  stats: { patches: 0, framesPainted: [], lastPaint: [] },
  socket: null,
  connected: false,
  retry: 0,
  reconnects: 0,
  focus: null,            // the window shown alone, or null
  edit: null,             // edit mode: {selected: key, undo: [...], moves: n}, or null
};
window.live = live;

//-----------------------------------------------------------------------------
// [SECTION] Connection: reconnects by itself, says so plainly
//-----------------------------------------------------------------------------

/// Sends one message; false while the connection is down, and says so
/// unless `quiet` (the pointer's hovering, which no user means as an action).
function send(line, quiet = false) {
  if (live.socket && live.socket.readyState === WebSocket.OPEN) { live.socket.send(line); return true; }
  if (!quiet) note('Not connected: the panel did not get that; try again once the banner is gone.', true);
  return false;
}

const CLOSE_WHY = {
  1000: 'closed',
  1001: 'the server stopped or found the page idle',
  1003: 'the server refused a message it cannot read',
  1006: 'the server stopped or the network dropped',
  1007: 'the server refused a message',
  1008: 'the server refused the page',
  1009: 'a message was too large',
  1011: 'the server met an error',
  1013: 'the server is busy',
};

function connect() {
  clearTimeout(live.retryTimer);
  clearInterval(live.countdown);
  const ws = new WebSocket(`ws://${location.host}/ws`);
  ws.binaryType = 'arraybuffer';
  live.socket = ws;
  ws.onopen = () => {
    if (live.socket !== ws) return;
    if (live.everConnected) live.reconnects++;
    live.everConnected = true;
    live.connected = true;
    live.retry = 0;
    $('banner').hidden = true;
    $('status').textContent = 'connected';
  };
  ws.onclose = (e) => {
    if (live.socket !== ws) return;
    live.connected = false;
    // Whatever closed it, the page tries again: the server may have been
    // restarted, or refused one message of an older page.
    const why = `${CLOSE_WHY[e.code] || 'closed'}${e.reason ? `: ${e.reason}` : ''}; code ${e.code}`;
    const wait = RECONNECT_MS[Math.min(live.retry, RECONNECT_MS.length - 1)];
    live.retry++;
    let left = wait;
    const say = () => {
      $('banner-text').textContent = `The connection to the panel was lost (${why}). The page shows the panel as it last was. Reconnecting${left > 900 ? ` in ${Math.ceil(left / 1000)} s` : ''}… (try ${live.retry})`;
    };
    say();
    $('banner').hidden = false;
    $('status').textContent = 'not connected';
    live.countdown = setInterval(() => { left -= 1000; say(); }, 1000);
    live.retryTimer = setTimeout(connect, wait);
  };
  ws.onmessage = (e) => {
    if (typeof e.data === 'string') onJson(JSON.parse(e.data));
    else onFrame(e.data);
  };
}

/// A short line at the top of the side bar: what just happened.
function note(text, bad = false) {
  const n = $('note');
  n.textContent = text;
  n.classList.toggle('bad', bad);
  n.hidden = false;
  clearTimeout(live.noteTimer);
  live.noteTimer = setTimeout(() => { n.hidden = true; }, bad ? 8000 : 4000);
}

//-----------------------------------------------------------------------------
// [SECTION] Frames
//-----------------------------------------------------------------------------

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

//-----------------------------------------------------------------------------
// [SECTION] Windows and their layout
//-----------------------------------------------------------------------------

// What a window adds around its canvas: padding, border, title.
const CHROME_W = 10;
const CHROME_H = 32;
const GAP = 8;

function buildWindows(hello) {
  const old = live.windows;
  live.windows = hello.windows.map((win) => {
    const sec = document.createElement('div');
    sec.className = 'window';
    sec.dataset.window = win.index;
    const h = document.createElement('h2');
    const title = document.createElement('span');
    title.textContent = `${win.title || win.section} (${win.kind === 'vc' ? 'virtual cockpit' : '2D'}, ${win.width}×${win.height})`;
    title.title = title.textContent;
    const rate = document.createElement('span');
    rate.className = 'rate';
    const focus = document.createElement('button');
    focus.textContent = 'Alone';
    focus.title = 'Show this window alone, filling the page (F); again for all';
    focus.onclick = () => setFocus(live.focus === win.index ? null : win.index);
    h.append(title, rate, focus);
    const frame = document.createElement('div');
    frame.className = 'frame';
    const canvas = document.createElement('canvas');
    canvas.width = win.width;
    canvas.height = win.height;
    canvas.tabIndex = 0;
    canvas.dataset.window = win.index;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    // Across a reconnection the window keeps what it showed until the
    // server's first frame paints over it.
    const before = old[win.index];
    if (before && before.win.width === win.width && before.win.height === win.height) ctx.drawImage(before.canvas, 0, 0);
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
    const editLayer = document.createElement('div');
    editLayer.className = 'edit-layer';
    frame.append(canvas, others, overlay, editLayer);
    sec.append(h, frame);
    const w = { rateLabel: rate, title, section: sec, win, canvas, ctx, overlay, others, editLayer, frame, queue: Promise.resolve(), frames: 0, lastFrame: -1, lastHover: 0, lastCount: 0 };
    wireMouse(w);
    return w;
  });
  if (live.focus !== null && !live.windows[live.focus]) live.focus = null;
  layout();
  buildEditLayers();
}

function addBox(parent, r, cls, title) {
  const d = document.createElement('div');
  d.className = cls;
  Object.assign(d.style, { left: `${r.x}px`, top: `${r.y}px`, width: `${r.w}px`, height: `${r.h}px` });
  d.title = title;
  parent.append(d);
  return d;
}

/// The windows on show: all that draw something, or the focused one.
function shownWindows() {
  return live.windows.filter((w) => !w.win.logicOnly && (live.focus === null || w.win.index === live.focus));
}

/// Rows of windows, `cols` a row, and the largest scale at which they fit
/// `width` x `height` (one scale for all, so that sizes compare).
function arrangement(shown, cols, width, height) {
  const rows = [];
  for (let i = 0; i < shown.length; i += cols) rows.push(shown.slice(i, i + cols));
  let s = Infinity;
  let sumH = 0;
  for (const row of rows) {
    const sumW = row.reduce((a, w) => a + w.win.width, 0);
    s = Math.min(s, (width - row.length * CHROME_W - (row.length - 1) * GAP) / Math.max(1, sumW));
    sumH += Math.max(...row.map((w) => w.win.height));
  }
  s = Math.min(s, (height - rows.length * (CHROME_H + GAP)) / Math.max(1, sumH));
  return { rows, scale: s };
}

/// Lays the windows out: "fit" fills the room beside the side bar (or above
/// it on a narrow page) in the arrangement that shows them largest; 100%
/// and 200% show them at that size in rows that wrap.
function layout() {
  const box = $('windows');
  const shown = shownWindows();
  const width = box.clientWidth;
  const height = Math.max(240, window.innerHeight - box.getBoundingClientRect().top - window.scrollY - GAP);
  const zoom = $('zoom').value;
  let best = null;
  if (zoom === 'fit') {
    // The panel's own order first; windows of like height together where
    // that shows them larger (fewer empty bands under short windows).
    const tallFirst = [...shown].sort((a, b) => b.win.height - a.win.height);
    for (const order of [shown, tallFirst]) {
      for (let cols = 1; cols <= order.length; cols++) {
        const a = arrangement(order, cols, width, height);
        if (!best || a.scale > best.scale + 1e-9) best = a;
      }
    }
    if (best) best.scale = Math.max(0.1, Math.min(4, best.scale));
  } else {
    // Fixed sizes: as many a row as fit the width.
    const s = Number(zoom);
    const rows = [[]];
    let used = 0;
    for (const w of shown) {
      const need = w.win.width * s + CHROME_W + (rows[rows.length - 1].length ? GAP : 0);
      if (rows[rows.length - 1].length && used + need > width) { rows.push([]); used = 0; }
      rows[rows.length - 1].push(w);
      used += need;
    }
    best = { rows, scale: s };
  }
  box.style.overflowX = zoom === 'fit' ? 'hidden' : 'auto';
  const rowsEl = (best ? best.rows : []).map((row) => {
    const r = document.createElement('div');
    r.className = 'row';
    for (const w of row) r.append(w.section);
    return r;
  });
  for (const w of live.windows) w.section.classList.toggle('hidden', !shown.includes(w));
  const hidden = document.createElement('div');
  hidden.hidden = true;
  for (const w of live.windows) if (!shown.includes(w)) hidden.append(w.section);
  box.replaceChildren(...rowsEl, hidden);
  const s = best ? best.scale : 1;
  for (const w of live.windows) {
    w.scale = s;
    const css = { width: `${w.win.width * s}px`, height: `${w.win.height * s}px` };
    Object.assign(w.canvas.style, css);
    Object.assign(w.frame.style, css);
    w.section.querySelector('h2').style.maxWidth = css.width;
    for (const layer of [w.overlay, w.others, w.editLayer]) {
      layer.style.transform = `scale(${s})`;
      layer.style.transformOrigin = '0 0';
      layer.style.width = `${w.win.width}px`;
      layer.style.height = `${w.win.height}px`;
    }
    const button = w.section.querySelector('h2 button');
    button.textContent = live.focus === w.win.index ? 'All windows' : 'Alone';
  }
}

function setFocus(index) {
  live.focus = index;
  layout();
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
    if (now - w.lastHover > 40) { w.lastHover = now; send(`hover ${w.win.index} ${x} ${y}`, true); }
  });
  w.canvas.addEventListener('mouseleave', () => { tip.hidden = true; live.mouse = null; });
  w.canvas.addEventListener('mousedown', (ev) => {
    if (ev.button !== 0) return;
    const [x, y] = pixelOf(w, ev);
    live.lastClick = { at: performance.now(), window: w.win.index, x, y };
    send(`click ${w.win.index} ${x} ${y}`);
  });
  w.section.addEventListener('mouseenter', () => { live.overWindow = w.win.index; });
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

/// How often a window changed in the last second, in words.
function rateWords(n) {
  if (live.state && live.state.paused) return n ? `paused; ${n} ${n === 1 ? 'change' : 'changes'} in the last second` : 'paused';
  if (n === 0) return 'steady: nothing changed in the last second';
  return n === 1 ? 'changes once a second' : `${n} changes a second`;
}

//-----------------------------------------------------------------------------
// [SECTION] Values, checked before they go
//-----------------------------------------------------------------------------

function fmt(v) {
  if (typeof v !== 'number') return String(v);
  if (Number.isInteger(v)) return String(v);
  return Math.abs(v) >= 1e6 ? v.toExponential(6) : v.toFixed(4);
}

function hex(n) { return `0x${n.toString(16).toUpperCase()}`; }

/// Reads a value as the server takes it: a finite decimal number (with an
/// exponent if need be) or a 0x whole number. {value} or {error}.
function readNumber(text) {
  const t = text.trim();
  if (t === '') return { error: 'Enter a number.' };
  const hexed = /^([+-]?)0x([0-9a-f]+)$/i.exec(t);
  if (hexed) {
    const v = Number.parseInt(hexed[2], 16);
    if (!Number.isSafeInteger(v)) return { error: `'${t}' is too large.` };
    return { value: hexed[1] === '-' ? -v : v };
  }
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(t)) return { error: `'${t}' is not a number.` };
  const v = Number(t);
  if (!Number.isFinite(v)) return { error: `'${t}' is too large for the panel.` };
  if (v !== 0 && Math.abs(v) < 2.3e-308) return { error: `'${t}' is too small for the panel; use 0.` };
  return { value: v };
}

/// Shows `text` under a field's row (or clears it with ""), and puts the
/// value the panel has back into the field.
function fieldMessage(entry, text) {
  if (!entry.input) return;
  entry.input.classList.toggle('bad', !!text);
  if (entry.errorRow) { entry.errorRow.remove(); entry.errorRow = null; }
  if (text) {
    const tr = document.createElement('tr');
    const td = document.createElement('td');
    td.colSpan = 3;
    td.className = 'field-error';
    td.textContent = `${text} The panel keeps ${entry.value === undefined ? 'its value' : fmt(entry.value)}.`;
    tr.append(td);
    entry.row.after(tr);
    entry.errorRow = tr;
    clearTimeout(entry.errorTimer);
    entry.errorTimer = setTimeout(() => fieldMessage(entry, ''), 8000);
  }
  if (entry.value !== undefined) entry.input.value = fmt(entry.value);
}

/// A row of a values table: label, value (editable when `edit` makes a message), pin, plot.
function valueRow(table, key, label, edit) {
  const tr = document.createElement('tr');
  tr.dataset.key = key;
  const name = document.createElement('td');
  name.textContent = label;
  const val = document.createElement('td');
  val.className = 'v';
  let input = null;
  const entry = { key, label, value: undefined, row: tr, cell: val, input: null };
  if (edit) {
    input = document.createElement('input');
    input.dataset.key = key;
    input.setAttribute('aria-label', label);
    input.addEventListener('keydown', (ev) => {
      ev.stopPropagation();
      if (ev.key === 'Escape') { fieldMessage(entry, ''); input.blur(); return; }
      if (ev.key !== 'Enter') return;
      const r = readNumber(input.value);
      if (r.error) { fieldMessage(entry, r.error); return; }
      fieldMessage(entry, '');
      const line = edit(r.value);
      live.pending.set(line, entry);
      setTimeout(() => { if (live.pending.get(line) === entry) live.pending.delete(line); }, 5000);
      if (send(line)) input.blur();
      else fieldMessage(entry, 'Not connected.');
    });
    input.addEventListener('blur', () => { if (entry.value !== undefined && !input.classList.contains('bad')) input.value = fmt(entry.value); });
    val.append(input);
    entry.input = input;
  }
  const tools = document.createElement('td');
  const pin = document.createElement('button');
  pin.className = 'pin';
  pin.textContent = '☆';
  pin.title = 'Watch';
  pin.classList.toggle('on', live.pinned.has(key));
  pin.onclick = () => { live.pinned.has(key) ? live.pinned.delete(key) : live.pinned.add(key); pin.classList.toggle('on', live.pinned.has(key)); renderWatch(); };
  const plot = document.createElement('button');
  plot.className = 'plotme';
  plot.textContent = '∿';
  plot.title = 'Plot (again to remove)';
  plot.dataset.key = key;
  plot.classList.toggle('on', live.plotted.includes(key));
  plot.onclick = () => (live.plotted.includes(key) ? removePlot(key) : addPlot(key));
  tools.append(pin, plot);
  tr.append(name, val, tools);
  table.append(tr);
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
  if (e.input) { if (document.activeElement !== e.input && !e.input.classList.contains('bad')) e.input.value = text; }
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
  buildFailures(hello);
  $('named').textContent = '';
  const els = $('elements');
  els.textContent = '';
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
  // A restarted server starts its clock again: the plots start again too,
  // with the same series.
  if (live.state && s.time < live.state.time) live.plotData = live.plotData.map(() => []);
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
  showFailures(new Set(s.failures));
  for (const p of s.placements) {
    p.elements.forEach((e, i) => {
      setValue(`el:${p.name}:${i}`, elementText(e));
      live.numbers.set(`el:${p.name}:${i}`, e.kind === 'needle' ? e.value : e.kind === 'string' ? Number(e.text) : e.value);
    });
  }
  for (const [id, v] of s.tokens) live.numbers.set(`token:${hex(id)}`, v);
  for (const [name, v] of s.named) live.numbers.set(`named:${name}`, v);
  renderWatch();
  if (!(live.hello && live.hello.samples)) samplePlot(s.time);
  syncSliders();
  applySearch();
}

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

//-----------------------------------------------------------------------------
// [SECTION] Failures and problems
//-----------------------------------------------------------------------------

const ACTION_WORDS = { freeze: 'freeze where they are', zero: 'show 0' };

/// What a failure stops, in words: "HeadingCompass: its 5 elements freeze ...".
function failureEffects(info) {
  return info.effects.map((e) => `${e.gauge}: ${e.elements === 1 ? 'its element' : `all ${e.elements} elements`} ${ACTION_WORDS[e.action] || e.action}`).join('; ');
}

function buildFailures(hello) {
  const fails = $('failures');
  fails.textContent = '';
  const infos = hello.failureInfo || hello.failures.map((key) => ({ key, name: '', effects: [] }));
  live.failureInfo = new Map(infos.map((f) => [f.key, f]));
  if (!infos.length) { fails.textContent = 'No gauge on this panel follows a simulated failure.'; return; }
  for (const f of infos) {
    const l = document.createElement('label');
    l.className = 'failure';
    const c = document.createElement('input');
    c.type = 'checkbox';
    c.dataset.failure = f.key;
    c.onchange = () => { if (!send(`fail ${f.key} ${c.checked ? 'on' : 'off'}`)) c.checked = !c.checked; };
    const name = document.createElement('b');
    name.textContent = ` ${f.name || `Failure ${f.key}`}`;
    const small = document.createElement('small');
    small.textContent = `key ${f.key}. While it is on: ${failureEffects(f) || 'no gauge of this panel follows it'}.`;
    l.append(c, name, small);
    fails.append(l);
  }
}

/// Ticks the active failures and names them in the titles of the windows
/// whose gauges they stop.
function showFailures(active) {
  for (const c of document.querySelectorAll('[data-failure]')) c.checked = active.has(Number(c.dataset.failure));
  for (const w of live.windows) {
    const names = [];
    for (const key of active) {
      const f = live.failureInfo && live.failureInfo.get(key);
      if (f && f.effects.some((e) => w.win.placements.some((p) => p.gauge === e.gauge))) names.push(f.name || `failure ${key}`);
    }
    const text = names.length ? `failed: ${names.join(', ')}` : '';
    if (w.failLabel === undefined) {
      w.failLabel = document.createElement('span');
      w.failLabel.className = 'badge';
      w.rateLabel.after(w.failLabel);
    }
    w.failLabel.textContent = text;
    w.failLabel.hidden = !text;
  }
}

function showProblems(problems, file, kept) {
  const t = $('problems');
  t.textContent = '';
  live.problems = problems;
  for (const p of problems) {
    const row = document.createElement('div');
    row.className = `problem level-${p.level}`;
    const level = document.createElement('span');
    level.className = 'level';
    level.textContent = p.level;
    const where = document.createElement('code');
    where.className = 'where';
    // FILE:LINE with the file's own name; the whole path under the pointer.
    where.textContent = p.file ? `${p.file.split(/[\\/]/).pop()}:${p.line}` : '';
    where.title = p.file ? `${p.file}:${p.line}` : '';
    const text = document.createElement('div');
    text.className = 'text';
    text.textContent = p.text;
    row.append(level, ' ', where, text);
    t.append(row);
  }
  const counted = problems.filter((p) => p.level !== 'note').length;
  const badge = $('problem-count');
  badge.textContent = String(counted);
  badge.hidden = false;
  badge.classList.toggle('ok', counted === 0);
  const errors = problems.filter((p) => p.level === 'error').length;
  $('problems-file').textContent = (file === undefined ? live.panelFile : file) === ''
    ? 'The built-in panel.'
    : `${file === undefined ? live.panelFile : file}: ${counted ? `${counted} ${counted === 1 ? 'finding' : 'findings'}` : 'no warnings'}${kept ? `. It has ${errors} ${errors === 1 ? 'error' : 'errors'}: the last panel that read well stays on screen until they are mended.` : '.'}`;
  if (file !== undefined) live.panelFile = file;
}

//-----------------------------------------------------------------------------
// [SECTION] Plots
//-----------------------------------------------------------------------------

let plot = null;

function updatePlotButtons() {
  for (const b of document.querySelectorAll('.plotme')) b.classList.toggle('on', live.plotted.includes(b.dataset.key));
  const c = $('plot-count');
  c.textContent = String(live.plotted.length);
  c.hidden = !live.plotted.length;
}

/// Adds a series without leaving the tab the user is on.
function addPlot(key) {
  if (live.plotted.includes(key)) return;
  // The plot message holds at most 16 keys in 256 bytes.
  if (live.plotted.length >= 16 || `plot ${[...live.plotted, key].join(' ')}`.length > 256) {
    note(`No room for ${plotLabel(key)}: remove a series first.`, true);
    return;
  }
  live.plotted.push(key);
  live.plotData.push(live.plotData[0].map(() => null));
  makePlot();
  updatePlotButtons();
  sendPlotted();
  note(`Plotting ${plotLabel(key)}: ${live.plotted.length} ${live.plotted.length === 1 ? 'series' : 'series'} in the Plots tab.`);
}

function removePlot(key) {
  const i = live.plotted.indexOf(key);
  if (i < 0) return;
  live.plotted.splice(i, 1);
  live.plotData.splice(i + 1, 1);
  makePlot();
  updatePlotButtons();
  sendPlotted();
}

/// Tells the server which values to sample every frame (servers that do
/// not know the message answer with an error, and the page samples the
/// values as they come instead).
function sendPlotted() {
  if (live.hello && live.hello.samples && live.connected) send(`plot ${live.plotted.join(' ') || 'none'}`);
}

function plotLabel(key) {
  const e = live.values.get(key);
  if (!e) return key;
  return key.startsWith('el:') ? `${key.split(':')[1]} ${e.label}` : e.label;
}

/// The span shown, in simulated seconds: a real minute at the warp in use,
/// or a fixed number of simulated minutes.
function plotSpan() {
  const v = $('span').value;
  if (v === 'follow') return 60 * (live.state ? live.state.warp : 1);
  return Number(v) * 60;
}

function makePlot() {
  const box = $('plot');
  box.textContent = '';
  plot = null;
  renderLegend();
  if (!window.uPlot) { box.textContent = 'Plots need uPlot, which this build lacks.'; return; }
  if (!live.plotted.length) return;
  const width = Math.max(240, $('side').clientWidth - 24);
  plot = new uPlot({
    width, height: 240,
    legend: { show: false },
    scales: { x: { time: false } },
    axes: [{ label: 'simulated seconds' }, {}],
    series: [{ label: 't (s)' }, ...live.plotted.map((k, i) => ({ label: plotLabel(k), stroke: PLOT_COLOURS[i % PLOT_COLOURS.length], width: 1.5 }))],
  }, drawnData(width), box);
}

/// The legend: each series' colour, name, latest value and a remove button.
function renderLegend() {
  const box = $('plot-legend');
  box.textContent = '';
  live.plotted.forEach((key, i) => {
    const row = document.createElement('div');
    row.className = 'series';
    row.dataset.key = key;
    const sw = document.createElement('span');
    sw.className = 'swatch';
    sw.style.background = PLOT_COLOURS[i % PLOT_COLOURS.length];
    const name = document.createElement('span');
    name.textContent = plotLabel(key);
    const latest = document.createElement('span');
    latest.className = 'latest';
    const x = document.createElement('button');
    x.textContent = '×';
    x.title = 'Remove from the plot';
    x.onclick = () => removePlot(key);
    row.append(sw, name, latest, x);
    box.append(row);
  });
  updateLegend();
}

function updateLegend() {
  const d = live.plotData;
  document.querySelectorAll('#plot-legend .series').forEach((row, i) => {
    const a = d[i + 1] || [];
    let v = null;
    for (let j = a.length - 1; j >= 0 && v === null; j--) v = a[j];
    row.querySelector('.latest').textContent = v === null ? 'no value yet' : fmt(v);
  });
}

/// The points of the shown span, at most two a pixel column (the lowest
/// and the highest of each column), so that a day of frames draws as fast
/// as a minute and no peak is lost.
function drawnData(width) {
  const d = live.plotData;
  const t = d[0];
  if (!t.length) return d.map(() => []);
  const from = t[t.length - 1] - plotSpan();
  let start = 0;
  while (start < t.length && t[start] < from) start++;
  const n = t.length - start;
  if (n <= width * 2) return d.map((a) => a.slice(start));
  const out = d.map(() => []);
  const per = n / width;
  for (let c = 0; c < width; c++) {
    const a = start + Math.floor(c * per);
    const b = Math.min(t.length, start + Math.floor((c + 1) * per));
    if (b <= a) continue;
    // One column: for each series its lowest then its highest, at the
    // column's first and last time.
    out[0].push(t[a], t[b - 1]);
    for (let s = 1; s < d.length; s++) {
      let lo = null, hi = null;
      for (let j = a; j < b; j++) {
        const v = d[s][j];
        if (v === null) continue;
        if (lo === null || v < lo) lo = v;
        if (hi === null || v > hi) hi = v;
      }
      out[s].push(lo, hi);
    }
  }
  return out;
}

function trimPlot() {
  const d = live.plotData;
  const last = d[0][d[0].length - 1];
  let drop = 0;
  while (drop < d[0].length && d[0][drop] < last - PLOT_KEEP_S) drop++;
  if (drop > 0) for (const a of d) a.splice(0, drop);
}

function redrawPlot() {
  updateLegend();
  if (plot) plot.setData(drawnData(plot.width));
}

/// One sample of every plotted value at time `t`, from the latest state.
function samplePlot(t) {
  if (!live.plotted.length) return;
  const d = live.plotData;
  if (d[0].length && d[0][d[0].length - 1] === t) return;
  d[0].push(t);
  live.plotted.forEach((k, i) => { const v = live.numbers.get(k); d[i + 1].push(Number.isFinite(v) ? v : null); });
  trimPlot();
  redrawPlot();
}

/// Samples of every frame from the server: {keys, frames: [[frame, v...]]}.
function onSamples(m) {
  const d = live.plotData;
  const cols = live.plotted.map((k) => m.keys.indexOf(k));
  for (const row of m.rows) {
    const t = row[0] / (live.hello ? live.hello.framesPerSecond : 18);
    if (d[0].length && t <= d[0][d[0].length - 1]) continue;
    d[0].push(t);
    cols.forEach((c, i) => { const v = c < 0 ? null : row[c + 1]; d[i + 1].push(Number.isFinite(v) ? v : null); });
  }
  trimPlot();
  redrawPlot();
}

/// The plotted series as CSV: simulated seconds, then one column a series.
function plotCsv() {
  const d = live.plotData;
  const quote = (s) => `"${String(s).replace(/"/g, '""')}"`;
  const lines = [['simulated seconds', ...live.plotted.map(plotLabel)].map(quote).join(',')];
  for (let i = 0; i < d[0].length; i++) lines.push(d.map((a) => (a[i] === null || a[i] === undefined ? '' : String(a[i]))).join(','));
  return `${lines.join('\r\n')}\r\n`;
}

function exportCsv() {
  if (!live.plotted.length) { note('Nothing plotted yet: ∿ beside a value plots it.', true); return; }
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([plotCsv()], { type: 'text/csv' }));
  a.download = 'plot.csv';
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

//-----------------------------------------------------------------------------
// [SECTION] Drive controls and keys
//-----------------------------------------------------------------------------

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

function motorsOn() {
  if (send('token 0x196 1') && send('token 0x188 0.5')) note('Motors on: drive enable 1, drive load 0.5. The temperatures rise slowly; try a time warp.');
}

function toggleHelp(show = $('help').hidden) {
  $('help').hidden = !show;
  if (show) $('help-close').focus();
}

function onKey(ev) {
  if (ev.target.tagName === 'INPUT' || ev.target.tagName === 'SELECT' || ev.target.tagName === 'TEXTAREA') return;
  if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
  if (ev.key === '?') { ev.preventDefault(); toggleHelp(); return; }
  if (ev.key === 'Escape') {
    if (!$('help').hidden) toggleHelp(false);
    else if (live.edit) setEdit(false);
    else if (live.focus !== null) setFocus(null);
    return;
  }
  if (live.edit && live.edit.selected && ev.key.startsWith('Arrow')) { ev.preventDefault(); nudge(ev.key); return; }
  if (ev.key === 'e' || ev.key === 'E') { setEdit(!live.edit); return; }
  if (ev.key === 'f' || ev.key === 'F') {
    const under = live.overWindow ?? (shownWindows()[0] && shownWindows()[0].win.index);
    if (under !== undefined) setFocus(live.focus === null ? under : null);
    return;
  }
  if (ev.key === 'm' || ev.key === 'M') { motorsOn(); return; }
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

//-----------------------------------------------------------------------------
// [SECTION] Edit mode
//-----------------------------------------------------------------------------

function setEdit(on) {
  if (on && !(live.hello && live.hello.editable)) {
    note('The built-in panel has no file to save: start the server with --panel FILE to edit a panel.', true);
    return;
  }
  live.edit = on ? { selected: null, undo: [], moves: 0 } : null;
  $('edit').classList.toggle('on', !!on);
  $('windows').classList.toggle('editing', !!on);
  $('edit-panel').hidden = !on;
  $('edit-diff').hidden = true;
  buildEditLayers();
}

/// The gauge line `key` of window `window`, as the server last described it.
function editEntry(window, key) {
  return live.hello && (live.hello.edit || []).find((e) => e.window === window && e.key === key);
}

function buildEditLayers() {
  for (const w of live.windows) w.editLayer.textContent = '';
  if (!live.edit || !live.hello) return;
  for (const e of live.hello.edit || []) {
    const w = live.windows[e.window];
    if (!w) continue;
    const [bx, by, bw, bh] = e.box;
    const box = addBox(w.editLayer, { x: bx, y: by, w: Math.max(4, bw), h: Math.max(4, bh) }, 'gauge', `${e.placement}: ${e.key}, line ${e.line} (${e.x}, ${e.y}${e.w ? `, ${e.w}${e.h ? `, ${e.h}` : ''}` : ''})`);
    box.dataset.key = e.key;
    box.dataset.window = e.window;
    box.classList.toggle('selected', live.edit.selected && live.edit.selected.key === e.key && live.edit.selected.window === e.window);
    const handle = document.createElement('div');
    handle.className = 'handle';
    box.append(handle);
    dragBox(w, e, box, handle);
  }
  $('edit-count').textContent = live.edit.moves ? `${live.edit.moves} ${live.edit.moves === 1 ? 'change' : 'changes'} not saved` : '';
}

/// Drags a gauge's box (or its handle): the box follows the pointer, and on
/// release the gauge line gets its new place or size in design units.
function dragBox(w, e, box, handle) {
  box.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0) return;
    ev.preventDefault();
    ev.stopPropagation();
    const resize = ev.target === handle;
    live.edit.selected = { window: e.window, key: e.key };
    for (const b of document.querySelectorAll('.edit-layer .gauge')) b.classList.toggle('selected', b === box);
    box.setPointerCapture(ev.pointerId);
    const start = [ev.clientX, ev.clientY];
    const [bx, by, bw, bh] = e.box;
    let dx = 0, dy = 0;
    const move = (mv) => {
      dx = (mv.clientX - start[0]) / w.scale;
      dy = (mv.clientY - start[1]) / w.scale;
      if (resize) Object.assign(box.style, { width: `${Math.max(4, bw + dx)}px`, height: `${Math.max(4, bh + dy)}px` });
      else Object.assign(box.style, { left: `${bx + dx}px`, top: `${by + dy}px` });
    };
    const up = () => {
      box.removeEventListener('pointermove', move);
      box.removeEventListener('pointerup', up);
      const [ux, uy] = e.pixelsPerUnit;
      if (Math.abs(dx) < 1 && Math.abs(dy) < 1) return;  // a click selects
      if (resize) {
        const width = Math.max(1, Math.round((bw + dx) / ux));
        const height = Math.max(1, Math.round((bh + dy) / uy));
        moveGauge(e, e.x, e.y, width, height);
      } else {
        moveGauge(e, e.x + Math.round(dx / ux), e.y + Math.round(dy / uy));
      }
    };
    box.addEventListener('pointermove', move);
    box.addEventListener('pointerup', up);
  });
}

/// Sends a move of gauge line `e`, remembering where it was for Undo.
function moveGauge(e, x, y, width = 0, height = 0, undoing = false) {
  const line = `move ${e.window} ${e.key} ${x} ${y}${width ? ` ${width} ${height}` : ''}`;
  if (!send(line)) return;
  if (!undoing) {
    const [, , bw, bh] = e.box;
    const [ux, uy] = e.pixelsPerUnit;
    // Undo puts back the place, and the size where the line gave one or
    // this move changed it.
    live.edit.undo.push({ window: e.window, key: e.key, x: e.x, y: e.y, w: width ? e.w || Math.round(bw / ux) : e.w, h: width ? e.h || Math.round(bh / uy) : e.h });
    live.edit.moves++;
  }
}

function nudge(key) {
  const s = live.edit.selected;
  const e = editEntry(s.window, s.key);
  if (!e) return;
  const d = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[key];
  moveGauge(e, e.x + d[0], e.y + d[1]);
}

function undoEdit() {
  const last = live.edit && live.edit.undo.pop();
  if (!last) { note('Nothing to undo.'); return; }
  const e = editEntry(last.window, last.key);
  if (!e) return;
  live.edit.moves = Math.max(0, live.edit.moves - 1);
  moveGauge(e, last.x, last.y, last.w && last.h ? last.w : 0, last.w && last.h ? last.h : 0, true);
}

/// The server's answers to moves and saves.
function onEdit(m) {
  const diff = $('edit-diff');
  if (m.what === 'error') { note(`Not done: ${m.text}`, true); return; }
  if (m.what === 'preview') {
    diff.textContent = '';
    if (!m.changes.length) diff.textContent = 'No line of the panel file changes.';
    for (const c of m.changes) {
      const del = document.createElement('div');
      del.className = 'del';
      del.textContent = `- ${c.line}: ${c.before}`;
      const add = document.createElement('div');
      add.className = 'add';
      add.textContent = `+ ${c.line}: ${c.after}`;
      diff.append(del, add);
    }
    diff.hidden = false;
    live.lastPreview = m;
    return;
  }
  if (m.what === 'saved') {
    if (live.edit) live.edit.moves = 0;
    diff.hidden = true;
    note(`Saved ${m.text}; the previous file is kept beside it as .bak.`);
    buildEditLayers();
  }
}

//-----------------------------------------------------------------------------
// [SECTION] Messages
//-----------------------------------------------------------------------------

function onJson(m) {
  switch (m.type) {
    case 'hello':
      live.hello = m;
      // A panel that reads well again: the note about its errors goes.
      if (live.problemsNote) { $('note').hidden = true; live.problemsNote = false; }
      buildWindows(m);
      buildInspector(m);
      showProblems(m.problems || [], m.panelFile ?? '', false);
      makePlot();
      updatePlotButtons();
      sendPlotted();
      break;
    case 'state': onState(m); break;
    case 'samples': onSamples(m); break;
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
    case 'problems':
      showProblems(m.problems, undefined, m.kept);
      if (m.kept) { note('The panel file has errors: see Problems. The last good panel stays on screen.', true); live.problemsNote = true; }
      break;
    case 'error': onError(m); break;
    case 'edit': onEdit(m); break;
    case 'status':
      if (/^refused/.test(m.text)) note(m.text, true);
      else $('status').textContent = m.text;
      break;
    default: break;
  }
}

/// The server's answer to a well-formed message it could not carry out:
/// beside the field that sent it, or at the top of the side bar.
function onError(m) {
  live.lastError = m;
  const entry = live.pending.get(m.request);
  if (entry) { live.pending.delete(m.request); fieldMessage(entry, m.text); return; }
  note(`The panel refused "${m.request}": ${m.text}`, true);
}

function showTab(name) {
  for (const b of document.querySelectorAll('#tabs button')) b.classList.toggle('on', b.dataset.tab === name);
  for (const t of document.querySelectorAll('.tab')) t.classList.toggle('on', t.id === `tab-${name}`);
  if (name === 'record') fetch('/session.panel').then((r) => r.text()).then((t) => { $('record-lines').textContent = t; });
  if (name === 'plots' && plot) { const w = Math.max(240, $('side').clientWidth - 24); if (w !== plot.width) makePlot(); }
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
  $('zoom').onchange = layout;
  $('trace').onchange = () => { live.trace = []; send(`trace ${$('trace').checked ? 'on' : 'off'}`); };
  $('search').oninput = applySearch;
  $('changing').onchange = applySearch;
  $('rover').onchange = () => send(`rover ${$('rover').checked ? 'on' : 'off'}`);
  $('motors').onclick = motorsOn;
  $('span').onchange = redrawPlot;
  $('plot-clear').onclick = () => { live.plotted = []; live.plotData = [[]]; makePlot(); updatePlotButtons(); sendPlotted(); };
  $('plot-csv').onclick = exportCsv;
  $('edit').onclick = () => setEdit(!live.edit);
  $('edit-preview').onclick = () => send('save preview');
  $('edit-save').onclick = () => { if (send('save write')) note('Saving…'); };
  $('edit-undo').onclick = undoEdit;
  $('help-button').onclick = () => toggleHelp();
  $('help-close').onclick = () => toggleHelp(false);
  $('reconnect').onclick = () => { live.retry = 0; connect(); };
  for (const b of document.querySelectorAll('#tabs button')) b.onclick = () => showTab(b.dataset.tab);
  window.addEventListener('keydown', onKey);
  let pending = 0;
  window.addEventListener('resize', () => { cancelAnimationFrame(pending); pending = requestAnimationFrame(layout); });
  buildSliders();
  connect();
  setInterval(() => { if (live.connected) send('ping'); }, 10000);
  // How often each window changed in the last second, in its title.
  setInterval(() => {
    for (const w of live.windows) {
      w.fps = w.frames - w.lastCount;
      w.lastCount = w.frames;
      w.rateLabel.textContent = `· ${rateWords(w.fps)}`;
    }
  }, 1000);
}

init();

/*
 * Holds the whole preview page as one raw string literal and hands it out as a string. In the
 * browser, poll() asks for the state, waits 500 ms after each answer is handled and asks again; a
 * new revision goes through applyState(), which rebuilds sliders and clip lists and keeps values
 * still in range. Controls that alter the picture end in changed(), which marks the shared state
 * dirty and starts render() unless one is running. render() fetches the main picture, then the
 * mask and the before picture if wanted, and draw() takes them in that same order.
 */
#include "cli/preview_page.h"

namespace om::cli {

namespace {

// Addresses in the page are relative, so it works under the token's folder as it is.
constexpr const char* page = R"page(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>ombrel preview</title>
<style>
  body { margin: 0; font: 13px/1.4 system-ui, sans-serif; background: #1d1f21; color: #ddd; display: flex; height: 100vh; }
  #side { width: 330px; flex: none; overflow-y: auto; padding: 10px 12px; background: #26282b; box-sizing: border-box; }
  #view { flex: 1; overflow: auto; display: flex; align-items: flex-start; justify-content: center; padding: 8px; }
  #view.fit canvas { max-width: 100%; max-height: calc(100vh - 16px); }
  canvas#picture { image-rendering: pixelated; background: #000; }
  h1 { font-size: 15px; margin: 0 0 8px; word-break: break-all; }
  fieldset { border: 1px solid #3a3d41; margin: 0 0 10px; padding: 6px 8px; }
  legend { color: #9ab; }
  .row { display: flex; align-items: center; gap: 6px; margin: 3px 0; }
  .row label { min-width: 64px; }
  .row input[type=range] { flex: 1; min-width: 0; }
  input[type=number] { width: 72px; background: #111; color: #ddd; border: 1px solid #444; }
  select, button { background: #333; color: #ddd; border: 1px solid #555; }
  #error { display: none; background: #5a1d1d; color: #fcc; padding: 6px 8px; margin: 0 0 10px; white-space: pre-wrap; font-family: monospace; }
  #command { width: 100%; height: 86px; box-sizing: border-box; background: #111; color: #cfc; font: 11px monospace; border: 1px solid #444; }
  #stats { font-family: monospace; }
  .hint { color: #889; font-size: 11px; }
</style>
</head>
<body>
<div id="side">
  <h1 id="title">ombrel preview</h1>
  <div id="error" role="alert"></div>
  <fieldset><legend>Sliders</legend><div id="sliders"><span class="hint">The script declares none: Slider("th", 20, 0, 255)</span></div></fieldset>
  <fieldset><legend>Picture</legend>
    <div class="row"><label for="clip">clip</label><select id="clip"></select></div>
    <div class="row"><label for="frame">frame</label><input type="range" id="frame" min="0" value="0"><input type="number" id="frameNumber" min="0" value="0"></div>
    <div class="row"><label>size</label><label><input type="radio" name="size" id="fit" checked> fitted</label><label><input type="radio" name="size" id="actual"> 1:1</label></div>
    <div class="hint">&larr; &rarr; one frame, PgUp PgDn ten, Home End the ends</div>
  </fieldset>
  <fieldset><legend><label><input type="checkbox" id="overlayOn"> Mask overlay</label></legend>
    <div class="row"><label for="overlayMask">mask</label><select id="overlayMask"></select></div>
    <div class="row"><label for="overlayTint">tint</label><input type="color" id="overlayTint" value="#ff2020"><input type="range" id="overlayOpacity" min="0" max="100" value="60"></div>
  </fieldset>
  <fieldset><legend><label><input type="checkbox" id="splitOn"> Before / after</label></legend>
    <div class="row"><label for="splitBefore">before</label><select id="splitBefore"></select></div>
    <div class="row"><label for="splitAt">split</label><input type="range" id="splitAt" min="0" max="100" value="50"></div>
  </fieldset>
  <fieldset><legend>Statistics (luma; the mask's with the overlay)</legend>
    <div id="stats">-</div>
    <canvas id="histogram" width="256" height="64" style="width:100%;height:64px;background:#111"></canvas>
  </fieldset>
  <fieldset><legend>Command</legend>
    <button id="copy">Copy as command</button> <span id="copied" class="hint"></span>
    <textarea id="command" readonly></textarea>
  </fieldset>
</div>
<div id="view" class="fit"><canvas id="picture" width="16" height="16"></canvas></div>
<script>
"use strict";
const $ = id => document.getElementById(id);
const state = { info: null, values: {}, clip: "", frame: 0, busy: false, dirty: false,
                lastGood: null, renderError: "", drawn: 0, shown: [] };
// For tests and for curious users: what the page last drew, and whether it is idle.
window.ombrelPreview = { get idle() { return !state.busy && !state.dirty; }, get drawn() { return state.drawn; },
                         get error() { return $("error").textContent; },
                         get shown() { return state.shown; }, command: () => $("command").value,
                         // The PNG file the k-th picture drawn was decoded from, in base 64.
                         shownFile: k => btoa(Array.from(state.lastGood[k].bytes, b => String.fromCharCode(b)).join("")) };

function clipInfo(name) { return state.info.clips.find(c => c.name === name) || state.info.clips[0]; }
function clipLabel(name) { return name === "" ? "(the script's value)" : name; }

function fillSelect(select, names, keep) {
  select.textContent = "";
  for (const n of names) { const o = document.createElement("option"); o.value = n; o.textContent = clipLabel(n); select.append(o); }
  select.value = names.includes(keep) ? keep : names[0];
}

function buildSliders() {
  const box = $("sliders");
  if (!state.info.sliders.length) return;
  box.textContent = "";
  for (const s of state.info.sliders) {
    const row = document.createElement("div"); row.className = "row";
    const label = document.createElement("label"); label.textContent = s.name; label.htmlFor = "slider-" + s.name;
    const range = document.createElement("input"); range.type = "range"; range.id = "slider-" + s.name;
    const num = document.createElement("input"); num.type = "number"; num.id = "number-" + s.name;
    for (const e of [range, num]) { e.min = s.min; e.max = s.max; e.step = s.step; e.value = state.values[s.name]; }
    range.addEventListener("input", () => { num.value = range.value; setValue(s, range.value); });
    num.addEventListener("change", () => { range.value = num.value; setValue(s, num.value); });
    row.append(label, range, num); box.append(row);
  }
}

// The slider's text as --arg reads it: whole numbers for integer sliders, a point for the others.
function valueText(s, text) {
  let v = Number(text);
  if (!Number.isFinite(v)) v = Number(s.default);
  v = Math.min(s.max, Math.max(s.min, v));
  if (s.integer) return String(Math.round(v));
  const t = String(Math.fround(v) === v ? v : Number(v.toPrecision(7)));
  return /[.e]/.test(t) ? t : t + ".0";
}
function setValue(s, text) { state.values[s.name] = valueText(s, text); changed(); }

function applyState(info) {
  const first = !state.info;
  const old = state.info;
  state.info = info;
  $("title").textContent = info.script;
  document.title = "ombrel preview: " + info.script;
  const values = {};
  for (const s of info.sliders) {
    const had = old && old.sliders.find(o => o.name === s.name);
    const keep = had && state.values[s.name] !== undefined && Number(state.values[s.name]) >= s.min && Number(state.values[s.name]) <= s.max;
    values[s.name] = keep ? valueText(s, state.values[s.name]) : s.value;
  }
  state.values = values;
  buildSliders();
  const names = info.clips.map(c => c.name);
  fillSelect($("clip"), names, state.clip);
  const source = names.find(n => n === "src" || n === "source") ?? names[1] ?? "";
  fillSelect($("splitBefore"), names, first ? source : $("splitBefore").value);
  fillSelect($("overlayMask"), names, first ? "" : $("overlayMask").value);
  if (first) { $("overlayMask").value = names.includes("mask") ? "mask" : ""; }
  state.clip = $("clip").value;
  setFrameRange();
}

function setFrameRange() {
  const c = clipInfo(state.clip);
  const last = c.frames > 0 ? c.frames - 1 : Math.max(state.frame, 1000);
  $("frame").max = last; $("frameNumber").max = last;
  state.frame = Math.min(state.frame, last);
  $("frame").value = state.frame; $("frameNumber").value = state.frame;
}

function setFrame(n) {
  const last = Number($("frame").max);
  state.frame = Math.max(0, Math.min(last, Math.round(n)));
  $("frame").value = state.frame; $("frameNumber").value = state.frame;
  changed();
}

function pictureUrl(clip, plane) {
  const q = new URLSearchParams({ clip, n: String(state.frame) });
  if (plane) q.set("plane", plane);
  for (const [k, v] of Object.entries(state.values)) q.set("v." + k, v);
  return "frame.png?" + q.toString();
}

async function fetchPicture(url) {
  const r = await fetch(url);
  if (!r.ok) {
    let message = r.status + " " + r.statusText;
    try { message = (await r.json()).error; } catch (e) {}
    throw new Error(message);
  }
  const stats = r.headers.get("X-Ombrel-Stats");
  const bytes = new Uint8Array(await r.arrayBuffer());
  const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
  return { url, bytes, bitmap, stats: stats ? JSON.parse(stats) : null };
}

function changed() { state.dirty = true; updateCommand(); if (!state.busy) render(); }

// One request at a time; a change made meanwhile is rendered when it returns, so a
// dragged slider shows its latest value without a queue of stale pictures.
async function render() {
  state.busy = true;
  while (state.dirty) {
    state.dirty = false;
    const wanted = [pictureUrl(state.clip, "")];
    if ($("overlayOn").checked) wanted.push(pictureUrl($("overlayMask").value, "Y"));
    if ($("splitOn").checked) wanted.push(pictureUrl($("splitBefore").value, ""));
    try {
      const pictures = [];
      for (const url of wanted) pictures.push(await fetchPicture(url));
      state.renderError = "";
      draw(pictures);
    } catch (e) {
      state.renderError = e.message; // the last good picture stays
    }
    showError();
  }
  state.busy = false;
}

function draw(pictures) {
  const main = pictures[0].bitmap, w = main.width, h = main.height;
  const canvas = $("picture"), ctx = canvas.getContext("2d", { willReadFrequently: true });
  canvas.width = w; canvas.height = h;
  ctx.drawImage(main, 0, 0);
  let k = 1;
  if ($("overlayOn").checked) {
    const mask = pictures[k++].bitmap;
    const m = document.createElement("canvas"); m.width = w; m.height = h;
    const mctx = m.getContext("2d", { willReadFrequently: true });
    mctx.drawImage(mask, 0, 0, w, h);
    const md = mctx.getImageData(0, 0, w, h).data, img = ctx.getImageData(0, 0, w, h), d = img.data;
    const tint = $("overlayTint").value, opacity = Number($("overlayOpacity").value) / 100;
    const t = [1, 3, 5].map(i => parseInt(tint.substr(i, 2), 16));
    for (let i = 0; i < d.length; i += 4) {
      const a = opacity * md[i] / 255;
      if (a === 0) continue;
      d[i] += (t[0] - d[i]) * a; d[i + 1] += (t[1] - d[i + 1]) * a; d[i + 2] += (t[2] - d[i + 2]) * a;
    }
    ctx.putImageData(img, 0, 0);
  }
  if ($("splitOn").checked) {
    const before = pictures[k++].bitmap, x = Math.round(w * Number($("splitAt").value) / 100);
    if (x > 0) ctx.drawImage(before, 0, 0, Math.min(x, before.width), before.height, 0, 0, Math.min(x, before.width), before.height);
    ctx.fillStyle = "#fff"; ctx.fillRect(Math.min(x, w - 1), 0, 1, h);
  }
  state.lastGood = pictures;
  state.shown = pictures.map(p => p.url);
  state.drawn++;
  // A mask's figures say more than those of the picture it tints.
  showStats(pictures[$("overlayOn").checked ? 1 : 0].stats);
}

function showStats(s) {
  if (!s) return;
  $("stats").textContent = "frame " + s.frame + ": at 0 " + s.atZero.toFixed(2) + " %, set " + s.between.toFixed(2) +
                           " %, at " + s.maximum + " " + s.atFull.toFixed(2) + " %, mean " + s.mean.toFixed(2);
  const c = $("histogram"), ctx = c.getContext("2d");
  ctx.clearRect(0, 0, c.width, c.height);
  const top = Math.log1p(Math.max(...s.histogram));
  ctx.fillStyle = "#8ac";
  s.histogram.forEach((n, v) => { const bar = top > 0 ? c.height * Math.log1p(n) / top : 0; ctx.fillRect(v, c.height - bar, 1, bar); });
}

function showError() {
  const text = state.info && state.info.error ? state.info.error : state.renderError;
  $("error").textContent = text;
  $("error").style.display = text ? "block" : "none";
}

// A word for a POSIX shell: quoted unless it is plainly safe.
function shellWord(s) { return /^[A-Za-z0-9_.\/=:,+-]+$/.test(s) ? s : "'" + s.replace(/'/g, "'\\''") + "'"; }

function updateCommand() {
  if (!state.info) return;
  const script = state.info.script, stem = script.replace(/^.*\//, "").replace(/\.[^.]*$/, "");
  const words = ["ombrel", "render", script, "-o", stem + "-" + state.frame + ".png", "--frame", String(state.frame)];
  if (state.clip) words.push("--clip", state.clip);
  for (const [k, v] of state.info.arguments) words.push("-a", k + "=" + v);
  for (const s of state.info.sliders) words.push("-a", s.name + "=" + state.values[s.name]);
  let text = words.map(shellWord).join(" ");
  if (state.info.sliders.length) {
    text += "\n\n# AviSynth+: in place of each Slider(...) line\n";
    for (const s of state.info.sliders) text += s.name + " = " + state.values[s.name] + "\n";
  }
  $("command").value = text;
}

async function poll() {
  try {
    const r = await fetch("state");
    if (r.ok) {
      const info = await r.json();
      if (!state.info || info.revision !== state.info.revision) { applyState(info); changed(); }
      else state.info.error = info.error;
      showError();
    }
  } catch (e) {
    state.info && (state.info.error = "ombrel preview does not answer (was it ended?)");
    showError();
  }
  setTimeout(poll, 500);
}

$("clip").addEventListener("change", () => { state.clip = $("clip").value; setFrameRange(); changed(); });
$("frame").addEventListener("input", () => setFrame(Number($("frame").value)));
$("frameNumber").addEventListener("change", () => setFrame(Number($("frameNumber").value)));
for (const id of ["overlayOn", "overlayMask", "overlayTint", "overlayOpacity", "splitOn", "splitBefore", "splitAt"])
  $(id).addEventListener("input", changed);
$("fit").addEventListener("change", () => $("view").classList.add("fit"));
$("actual").addEventListener("change", () => $("view").classList.remove("fit"));
document.addEventListener("keydown", e => {
  // A focused control keeps its own keys (a focused slider moves with the arrows).
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement || e.target instanceof HTMLTextAreaElement) return;
  const steps = { ArrowRight: 1, ArrowLeft: -1, PageDown: 10, PageUp: -10 };
  if (e.key in steps) setFrame(state.frame + steps[e.key]);
  else if (e.key === "Home") setFrame(0);
  else if (e.key === "End") setFrame(Number($("frame").max));
  else return;
  e.preventDefault();
});
$("copy").addEventListener("click", async () => {
  const text = $("command").value;
  try { await navigator.clipboard.writeText(text); }
  catch (e) { $("command").select(); document.execCommand("copy"); }
  $("copied").textContent = "copied";
  setTimeout(() => $("copied").textContent = "", 1500);
});
poll();
</script>
</body>
</html>
)page";

} // namespace

// The page relies on its server for two relative addresses. "state" must answer JSON with script,
// revision, error, arguments, sliders and clips, the clips holding at least one entry because
// clipInfo() falls back to the first. "frame.png" takes clip, n, an optional plane and one "v."
// entry per slider: frame 12 of the script's value with th at 20 is asked for as
// frame.png?clip=&n=12&v.th=20. A failed picture should answer JSON with an error member,
// otherwise the status line is shown; the figures come in the X-Ombrel-Stats header as JSON.
// Renaming one of these means changing both sides.
const std::string& previewPage()
{
    // Built on the first call and kept; C++ makes the initialisation of a local static safe when
    // several threads arrive at once. The literal is raw, so backslashes in the page's regular
    // expressions reach the browser as written, and its text must not contain a closing
    // parenthesis followed by page and a double quote, which would end it early. It is read
    // through a char pointer, so a NUL character in it would cut the page short there.
    static const std::string text = page;
    // Callers share this one string, and the reference stays good until static objects are
    // destroyed at exit. Nothing about the script is filled in here: title, sliders, clips and
    // command-line arguments arrive later through the state request, so the same text serves
    // whatever script is being previewed. Values sent back are already clamped and formatted by
    // valueText(): an integer slider from 0 to 255 given 300 sends 255, and a slider that is not
    // an integer one sends 2 as 2.0.
    return text;
}

} // namespace om::cli

// The live view's page: draws the session's state and asks the shell to run commands. The state
// is fetched again whenever the shell reports a change; nothing here runs on a timer.
"use strict";

const token = new URLSearchParams(location.search).get("token") || "";
const SVG = "http://www.w3.org/2000/svg";
let state = null;
let fetching = false;
let again = false;
let events = 0;

function el(tag, attrs, ...children) {
  const node = tag.startsWith("svg:") ? document.createElementNS(SVG, tag.slice(4)) : document.createElement(tag);
  for (const [key, value] of Object.entries(attrs || {})) node.setAttribute(key, value);
  for (const child of children) node.append(child instanceof Node ? child : document.createTextNode(String(child)));
  return node;
}

function fixed(value, digits) {
  return typeof value === "number" ? value.toFixed(digits) : "–";
}

// Frequencies and rates without trailing zeros: 250 MHz, 12.5 MHz, 0.0025 MHz.
function short(value) {
  return typeof value === "number" ? String(Number(value.toFixed(4))) : "–";
}

function api(path, body) {
  const options = { headers: { "X-Voltaris-Token": token }, cache: "no-store" };
  if (body !== undefined) {
    options.method = "POST";
    options.headers["Content-Type"] = "application/json";
    options.body = JSON.stringify(body);
  }
  return fetch(path, options).then(async (response) => {
    const text = await response.text();
    let json = null;
    try { json = JSON.parse(text); } catch (e) { json = { error: text }; }
    if (!response.ok) throw new Error(json.error || response.statusText);
    return json;
  });
}

// One fetch at a time; changes that come meanwhile are covered by one more fetch after it.
function refresh() {
  if (fetching) { again = true; return; }
  fetching = true;
  api("api/state").then((s) => { state = s; draw(s); })
    .catch((error) => log("error", "state: " + error.message))
    .finally(() => { fetching = false; if (again) { again = false; refresh(); } });
}

function log(kind, text) {
  const list = document.getElementById("log");
  list.prepend(el("li", { class: kind }, text));
  while (list.children.length > 200) list.lastChild.remove();
}

function replace(id, ...children) {
  const node = document.getElementById(id);
  node.replaceChildren(...children);
  return node;
}

// Horizontal bars, each split into parts with their own class; the scale is the largest bar.
function bars(items, unit) {
  const rowHeight = 22, labelWidth = 120, width = 360, barWidth = width - labelWidth - 70;
  const max = Math.max(1e-12, ...items.map((item) => item.parts.reduce((sum, p) => sum + (p.value || 0), 0)));
  const svg = el("svg:svg", { viewBox: `0 0 ${width} ${Math.max(1, items.length) * rowHeight + 4}`, role: "img",
                              class: "chart" });
  items.forEach((item, row) => {
    const y = row * rowHeight + 2;
    svg.append(el("svg:text", { x: 0, y: y + 15, class: "label" }, item.label));
    let x = labelWidth, total = 0;
    for (const part of item.parts) {
      const w = ((part.value || 0) / max) * barWidth;
      svg.append(el("svg:rect", { x, y: y + 3, width: Math.max(0, w), height: rowHeight - 6, class: part.kind },
                    el("svg:title", {}, `${part.kind}: ${fixed(part.value, 4)} ${unit}`)));
      x += w;
      total += part.value || 0;
    }
    svg.append(el("svg:text", { x: x + 4, y: y + 15, class: "value" }, fixed(total, 3)));
  });
  return svg;
}

// The power over the sampling windows of the last peak analysis: the line through the windows
// (one point per window, or per run of windows as its highest one in a long file), the
// threshold when one was used, and the peaks marked by rank.
function line(peak) {
  const width = 1000, height = 220, left = 64, right = 10, top = 10, bottom = 30;
  const points = peak.points || [];
  if (!points.length) return el("p", {}, "no windows");
  const unit = peak.unit || "";
  const values = points.map((p) => p.power).concat(typeof peak.threshold === "number" ? [peak.threshold] : []);
  let lo = Math.min(...values), hi = Math.max(...values);
  // The peaks are what a reader looks for: the axis spans the figures with a margin, not from 0.
  const margin = (hi - lo) * 0.08 || Math.abs(hi) * 0.05 || 1;
  lo -= margin; hi += margin;
  const t0 = points[0].time, t1 = points[points.length - 1].time + (peak.periodPs || 0);
  const x = (t) => left + ((t - t0) / ((t1 - t0) || 1)) * (width - left - right);
  const y = (p) => top + (1 - (p - lo) / (hi - lo)) * (height - top - bottom);
  // Each window drawn at its middle.
  const mid = (peak.periodPs || 0) / 2;
  const path = points.map((p, i) => `${i ? "L" : "M"}${x(p.time + mid).toFixed(2)},${y(p.power).toFixed(2)}`).join(" ");
  const svg = el("svg:svg", { viewBox: `0 0 ${width} ${height}`, role: "img", class: "chart peak-chart",
                              "data-windows": String(peak.windows), "data-points": String(points.length) });
  svg.append(el("svg:line", { x1: left, y1: top, x2: left, y2: height - bottom, class: "axis" }),
             el("svg:line", { x1: left, y1: height - bottom, x2: width - right, y2: height - bottom, class: "axis" }),
             el("svg:text", { x: 2, y: top + 10, class: "value" }, `${fixed(hi - margin, 3)} ${unit}`),
             el("svg:text", { x: 2, y: height - bottom, class: "value" }, `${fixed(lo + margin, 3)} ${unit}`),
             el("svg:text", { x: left, y: height - 8, class: "value" }, `${short(t0 / 1000)} ns`),
             el("svg:text", { x: width - right, y: height - 8, class: "value", "text-anchor": "end" },
                `${short(t1 / 1000)} ns`));
  if (typeof peak.threshold === "number") {
    svg.append(el("svg:line", { x1: left, x2: width - right, y1: y(peak.threshold), y2: y(peak.threshold),
                                class: "threshold" }, el("svg:title", {}, `threshold ${fixed(peak.threshold, 4)} ${unit}`)));
  }
  svg.append(el("svg:path", { d: path, class: "peak" }));
  for (const p of peak.peaks || []) {
    svg.append(el("svg:circle", { cx: x(p.time + mid).toFixed(2), cy: y(p.power).toFixed(2), r: 3.5, class: "peak-mark",
                                  "data-rank": String(p.rank) },
                  el("svg:title", {}, `peak ${p.rank}: ${fixed(p.power, 4)} ${unit} at ${short(p.time / 1000)} ns`)));
  }
  return svg;
}

function options(select, names, keep) {
  const before = keep ? select.value : "";
  select.replaceChildren(...names.map(([value, text]) => el("option", { value }, text)));
  if (names.some(([value]) => value === before)) select.value = before;
}

function draw(s) {
  const p = s.power || {};
  const unit = p.unit || s.units.power;
  const profile = s.profile.name + (s.profile.kind === "scenario" ? " (scenario)" : "");
  replace("profile", "Analysing ", el("strong", {}, profile), ` · ${s.conditions.case} case · ${s.units.power}, ` +
          s.units.frequency);
  const summary = p.summary || {};
  document.getElementById("total-power").textContent = `${fixed(summary.total, 4)} ${unit}`;
  document.getElementById("dynamic-power").textContent = `${fixed(summary.dynamic, 4)} ${unit}`;
  document.getElementById("static-power").textContent = `${fixed(summary.static, 4)} ${unit}`;
  document.getElementById("battery-life").textContent = s.thermal.batteryLife || "N/A";
  const error = document.getElementById("power-error");
  error.hidden = !p.error;
  error.textContent = p.error || "";
  replace("chart-rail", bars((p.byRail || []).map((r) => ({ label: `${r.name} ${fixed(r.voltage, 3)} V`,
    parts: [{ kind: "dynamic", value: r.dynamic }, { kind: "static", value: r.static }] })), unit));
  replace("chart-type", bars((p.byType || []).map((t) => ({ label: t.name,
    parts: [{ kind: t.name.toLowerCase(), value: t.power }] })), unit));
  replace("chart-clock", bars((p.byClockDomain || []).map((d) => ({ label: d.name,
    parts: [{ kind: "dynamic", value: d.dynamic }] })), unit));

  const f = s.units.frequency;
  document.querySelector("#domains tbody").replaceChildren(...s.domains.map((d) =>
    el("tr", { "data-domain": d.name, "data-type": d.type }, el("td", {}, d.name), el("td", {}, d.type),
       el("td", { class: "clock" }, d.type === "clock" ? `${short(d.clockFrequency)} ${f}` : ""),
       el("td", { class: "data" }, d.type === "clock" ? `${short(d.dataFrequency)} ${f}` : `${short(d.enableRate)} %`))));

  const c = s.conditions, t = s.thermal;
  const facts = [["Case", c.case], ["Temperature use", c.temperatureUse], ["Voltage use", c.voltageUse],
    ["Design temperature", c.temperature ? `${c.temperature.best} / ${c.temperature.typical} / ` +
                                           `${c.temperature.worst} °C` : "–"],
    ["Thermal mode", t.mode], ["Cooling", `${t.coolingStyle || "–"}, θJA ${fixed(t.thetaJA, 1)} °C/W`],
    ["Ambient / junction", `${fixed(t.ambient, 2)} / ${fixed(t.junction, 2)} °C` + (t.estimate ? " (estimate)" : "")]];
  replace("conditions", ...facts.flatMap(([k, v]) => [el("dt", {}, k), el("dd", {}, v)]));
  document.querySelector("#rails tbody").replaceChildren(...c.rails.map((r) =>
    el("tr", {}, el("td", {}, r.name), el("td", {}, fixed(r.best, 3)), el("td", {}, fixed(r.typical, 3)),
       el("td", {}, fixed(r.worst, 3)), el("td", {}, `${fixed(r.minimum, 2)} – ${fixed(r.maximum, 2)} V`))));

  const filesOf = (mode) => s.files.filter((file) => file.mode === mode).length;
  document.querySelector("#modes tbody").replaceChildren(...s.modes.map((m) =>
    el("tr", { "data-mode": m.name, class: m.name === s.profile.name ? "current" : "" }, el("td", {}, m.name),
       el("td", {}, `${m.predefined ? "predefined" : "custom"}, ${m.active ? "active" : "static"}`),
       el("td", {}, String(filesOf(m.name))),
       el("td", {}, use(24, ["-mode", m.name], m.name === s.profile.name)))));
  document.querySelector("#scenarios tbody").replaceChildren(...s.scenarios.map((sc) =>
    el("tr", { "data-scenario": sc.name, class: sc.name === s.profile.name ? "current" : "" },
       el("td", {}, sc.name + (sc.valid ? "" : " (invalid)")),
       el("td", {}, sc.steps.map((st) => `${st.mode} ${st.percent} %`).join(", ")),
       el("td", {}, use(25, ["-scenario", sc.name], sc.name === s.profile.name)))));

  const modeNames = s.modes.map((m) => [m.name, m.name]);
  document.querySelectorAll(".mode-names").forEach((x) => options(x, modeNames, true));
  document.querySelectorAll(".profile-names").forEach((x) =>
    options(x, [["", "analysed profile"], ...modeNames, ...s.scenarios.map((sc) => [sc.name, sc.name + " (scenario)"])],
            true));
  document.querySelectorAll(".custom-modes").forEach((x) =>
    options(x, s.modes.filter((m) => !m.predefined).map((m) => [m.name, m.name]), true));
  document.querySelectorAll(".scenario-names").forEach((x) =>
    options(x, s.scenarios.map((sc) => [sc.name, sc.name]), true));
  options(document.querySelector("#create-mode [name=base]"), s.baseModes.map((m) => [m, "based on " + m]), true);
  options(document.getElementById("report-kind"), s.reports.map((r) => [String(r.id), r.title]), true);
  options(document.getElementById("report-vcd"), [...new Set(s.files.map((f) => f.path))].map((p) => [p, p]), true);
  showVcdOptions();
  options(document.getElementById("import-type"), s.imports.map((i) => [String(i.type), i.title]), true);

  replace("files", ...(s.files.length ? s.files.map((file) =>
    el("li", {}, `${file.mode}: ${file.path}` + (file.unprocessed ? " (unprocessed)" : ""))) : [el("li", {}, "none")]));
  const peak = document.getElementById("peak");
  peak.hidden = !s.peak;
  if (s.peak) {
    replace("peak-about", `${s.peak.file}, mode ${s.peak.mode}: ${s.peak.windows} windows of ${short(s.peak.periodPs / 1000)} ns`);
    replace("chart-peak", line(s.peak));
  }
}

// The activity map's report kinds read a VCD file: their options show with them.
function showVcdOptions() {
  const kind = state && state.reports.find((r) => String(r.id) === document.getElementById("report-kind").value);
  document.querySelector("#report-form .vcd-only").hidden = !(kind && kind.vcd);
}

function reportArgs(form) {
  if (document.querySelector("#report-form .vcd-only").hidden) return [];
  const args = words(form, [["style", "-style"]]);
  const period = String(new FormData(form).get("sampling_period") || "").trim();
  if (period) args.push("-auto_detect_sampling_period", "0", "-sampling_period", period);
  return args;
}

function use(command, args, current) {
  if (current) return el("span", { class: "small" }, "analysed");
  const button = el("button", { type: "button" }, "Analyse");
  button.addEventListener("click", () => run(command, args));
  return button;
}

function outcome(what, result) {
  for (const message of result.messages || []) log(message.startsWith("[ERROR") ? "error" : "message", message);
  const shown = (result.messages || []).some((m) => m.endsWith(result.result));
  if (!result.ok && !shown) log("error", `${what}: ${result.result}`);
  if (result.ok) log("ok", `${what}: done` + (result.result ? ` (${result.result})` : ""));
}

// A report publishes no change event, yet the page's own may have run a peak analysis: the page
// fetches the state after each action it asked for. A script's report shows with the next event.
function request(what, path, body) {
  return api(path, body).then((result) => outcome(what, result)).catch((error) => log("error", `${what}: ${error.message}`))
    .finally(refresh);
}

function run(command, args) {
  const name = (state && state.editor[command]) || `command ${command}`;
  return request(name, "api/command", { command, args });
}

function words(form, pairs) {
  const data = new FormData(form);
  const out = [];
  for (const [field, option] of pairs) {
    const value = String(data.get(field) || "").trim();
    if (value) out.push(option, value);
  }
  return out;
}

function steps(text) {
  return text.split(/[\s,]+/).filter(Boolean).flatMap((step) => ["-mode", step]);
}

function wire() {
  const on = (id, handler) => document.getElementById(id).addEventListener("submit", (event) => {
    event.preventDefault();
    handler(event.target, event.submitter);
  });
  on("create-mode", (form) => run(20, words(form, [["name", "-name"], ["base", "-base_mode"],
                                                    ["description", "-description"]])));
  on("edit-mode", (form) => run(22, words(form, [["name", "-name"], ["new_name", "-new_name"],
                                                  ["description", "-description"]])));
  document.querySelector("#edit-mode [data-action=remove]").addEventListener("click", (event) =>
    run(21, words(event.target.form, [["name", "-name"]])));
  on("create-scenario", (form) => run(35, [...words(form, [["name", "-name"], ["description", "-description"]]),
                                           ...steps(String(new FormData(form).get("steps")))]));
  on("edit-scenario", (form) => run(37, [...words(form, [["name", "-name"], ["new_name", "-new_name"]]),
                                         ...steps(String(new FormData(form).get("steps")))]));
  document.querySelector("#edit-scenario [data-action=remove]").addEventListener("click", (event) =>
    run(36, words(event.target.form, [["name", "-name"]])));
  on("report-form", (form) => {
    const data = new FormData(form);
    request("report", "api/report", { kind: Number(data.get("kind")), file: String(data.get("file")).trim(),
                                      profile: String(data.get("profile")), vcd_file: String(data.get("vcd_file") || ""),
                                      args: reportArgs(form) });
  });
  document.getElementById("report-kind").addEventListener("change", showVcdOptions);
  on("import-form", (form) => {
    const data = new FormData(form);
    request("import", "api/import", { type: Number(data.get("type")), file: String(data.get("file")).trim(),
                                      mode: String(data.get("mode")),
                                      args: words(form, [["start_time", "-start_time"], ["end_time", "-end_time"]]) });
  });
}

// A question of a command the page asked for: any open page may answer it, the first one counts.
let question = 0;
function ask(q) {
  question = q.id;
  document.getElementById("question-text").textContent = q.text;
  replace("question-choices", ...q.choices.map((choice) => {
    const button = el("button", { value: choice }, choice + (choice === q.default ? " (default)" : ""));
    button.addEventListener("click", () => api("api/answer", { question: q.id, answer: choice })
      .catch((error) => log("error", "answer: " + error.message)));
    return button;
  }));
  const dialog = document.getElementById("question");
  if (!dialog.open) dialog.showModal();
}

function connect() {
  const status = document.getElementById("connection");
  const source = new EventSource("api/events?token=" + encodeURIComponent(token));
  const counted = document.getElementById("event-count");
  source.addEventListener("hello", () => { status.textContent = "live"; status.dataset.state = "live"; refresh(); });
  source.addEventListener("change", (event) => {
    counted.textContent = String(++events);
    document.body.dataset.lastEvent = JSON.parse(event.data).event;
    refresh();
  });
  source.addEventListener("reset", refresh);
  source.addEventListener("question", (event) => ask(JSON.parse(event.data)));
  source.addEventListener("answered", (event) => {
    const dialog = document.getElementById("question");
    if (JSON.parse(event.data).id === question && dialog.open) dialog.close();
  });
  // EventSource reconnects by itself; the state is fetched again on its next hello.
  source.addEventListener("error", () => { status.textContent = "disconnected"; status.dataset.state = "lost"; });
}

wire();
connect();

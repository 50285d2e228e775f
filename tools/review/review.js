// The check view of crosswalk_review: the photos to check by eye, one large at a time, with a
// verdict for each saved to the server as soon as it is given. Keyboard first; see the help (?).
(function () {
  "use strict";

  const VERDICTS = [
    { key: "r", verdict: "repaint", label: "Repaint" },
    { key: "s", verdict: "sound", label: "Sound" },
    { key: "n", verdict: "no crossing", label: "No crossing" },
    { key: "c", verdict: "cannot tell", label: "Cannot tell" },
  ];

  const state = {
    photos: [], // every photo of the report, in the page's order
    checks: new Map(), // name -> the stored check
    drafts: new Map(), // name -> figures given before a verdict, or not saved
    classes: 1,
    ranges: [],
    all: false, // every photo, not only those to check
    index: 0,
    count: "", // digits typed for the count
    problem: null, // why the server refuses to save
    status: new Map(), // name -> {kind, text}
    open: false,
  };

  function el(tag, attrs, ...kids) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === null || v === undefined || v === false) continue;
      if (k === "text") e.textContent = v;
      else if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
      else e.setAttribute(k, v === true ? "" : v);
    }
    for (const kid of kids) if (kid !== null && kid !== undefined) e.append(kid);
    return e;
  }

  // replaceChildren, leaving out the parts that are not there.
  function fill(parent, ...kids) {
    parent.replaceChildren(...kids.filter((k) => k !== null && k !== undefined));
  }

  // The photo rows of the page by their line, found once: a survey has thousands.
  let rowsByLine = null;
  function rowOf(photo) {
    if (!rowsByLine) {
      rowsByLine = new Map();
      document.querySelectorAll("table.rows tr[data-row][id]").forEach((r) => {
        rowsByLine.set(Number(r.dataset.row), r);
      });
    }
    return rowsByLine.get(photo.line) || null;
  }

  function list() {
    return state.all ? state.photos : state.photos.filter((p) => p.check);
  }

  function toCheck() {
    return state.photos.filter((p) => p.check);
  }

  function progressText() {
    const sent = toCheck();
    const done = sent.filter((p) => state.checks.has(p.name)).length;
    let text = done + " of " + sent.length + " checked";
    const others = state.photos.filter((p) => !p.check && state.checks.has(p.name)).length;
    if (others > 0) text += " (and " + others + " not sent to be checked)";
    return text;
  }

  // The entry of a photo as it stands: the stored check with the figures typed since.
  function entryOf(name) {
    const stored = state.checks.get(name);
    const draft = state.drafts.get(name) || {};
    const base = stored
      ? { verdict: stored.verdict, stripes: stored.stripes, wear_class: stored.wear_class, note: stored.note }
      : { verdict: null, stripes: null, wear_class: null, note: "" };
    return Object.assign(base, draft);
  }

  async function post(name, entry) {
    const body = {
      name: name,
      verdict: entry.verdict,
      stripes: entry.verdict === null ? null : entry.stripes,
      wear_class: entry.verdict === null ? null : entry.wear_class,
      note: entry.verdict === null || !entry.note ? null : entry.note,
    };
    state.status.set(name, { kind: "saving", text: "saving…" });
    render();
    let answer, json;
    try {
      answer = await fetch("/api/checks", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      json = await answer.json();
    } catch (e) {
      state.drafts.set(name, entry);
      state.status.set(name, { kind: "error", text: "not saved: the server cannot be reached" });
      render();
      return;
    }
    if (!answer.ok) {
      state.drafts.set(name, entry);
      state.status.set(name, { kind: "error", text: "not saved: " + json.error });
      if (answer.status === 409) state.problem = json.error;
      render();
      return;
    }
    state.problem = null;
    state.drafts.delete(name);
    if (json.verdict === null) {
      state.checks.delete(name);
      state.status.set(name, { kind: "saved", text: "check cleared" });
    } else {
      state.checks.set(name, json);
      state.status.set(name, { kind: "saved", text: "saved " + json.checked_at.replace("T", " ") });
    }
    markRow(state.photos.find((p) => p.name === name));
    render();
  }

  // Changes one part of the current photo's entry; saved at once when it has a verdict.
  function change(part) {
    const photo = list()[state.index];
    if (!photo) return;
    const entry = Object.assign(entryOf(photo.name), part);
    if (entry.verdict === null && !("verdict" in part)) {
      state.drafts.set(photo.name, entry);
      state.status.set(photo.name, { kind: "draft", text: "give a verdict to save" });
      render();
      return;
    }
    post(photo.name, entry);
  }

  function clearCheck() {
    const photo = list()[state.index];
    if (!photo) return;
    state.drafts.delete(photo.name);
    post(photo.name, { verdict: null, stripes: null, wear_class: null, note: "" });
  }

  function go(step) {
    const n = list().length;
    if (n === 0) return;
    state.index = Math.min(n - 1, Math.max(0, state.index + step));
    state.count = "";
    render();
  }

  // ----- the page: a bar at the top and a mark in each checked row
  let bar, view;

  function markRow(photo) {
    if (!photo) return;
    const row = rowOf(photo);
    if (!row) return;
    const cell = row.querySelector("td.name");
    if (!cell) return;
    let mark = cell.querySelector(".cv-mark");
    const c = state.checks.get(photo.name);
    if (!c) {
      if (mark) mark.remove();
      return;
    }
    if (!mark) {
      mark = el("div", { class: "cv-mark" });
      cell.append(mark);
    }
    mark.textContent = "checked: " + c.verdict;
  }

  function buildBar() {
    bar = el("div", { id: "cv-bar" });
    document.body.prepend(bar);
  }

  function renderBar() {
    fill(bar,
      el("button", { type: "button", id: "cv-open", onclick: () => openView(0) }, "Check by eye (v)"),
      el("span", { id: "cv-bar-progress", text: progressText() }),
      state.problem ? el("span", { class: "cv-problem", text: state.problem }) : null
    );
  }

  function openView(at) {
    state.open = true;
    document.documentElement.classList.add("cv-open");
    if (typeof at === "number") state.index = at;
    state.count = "";
    render();
  }

  function closeView() {
    state.open = false;
    document.documentElement.classList.remove("cv-open");
    state.count = "";
    render();
  }

  // The images of a row: the full-size stage images it links, and its thumbnails.
  function imagesOf(row) {
    const out = { main: null, crop: null, found: null, thumbs: [] };
    if (!row) return out;
    const cells = row.querySelectorAll("td.img");
    cells.forEach((cell, i) => {
      const a = cell.querySelector("a");
      const img = cell.querySelector("img");
      if (i === 0 && a) {
        // The crossing found in the whole photo, where the report drew it over the thumbnail:
        // its outline is in the photo's own pixels, so it fits the large photo as it is.
        const outline = cell.querySelector("svg.wp");
        out.main = { src: a.href, alt: img ? img.alt : "photo with window", outline };
      } else if (img) out.thumbs.push({ src: img.src, alt: img.alt, href: a ? a.href : null });
    });
    row.querySelectorAll(".links a").forEach((a) => {
      if (a.textContent === "img_transformed") out.crop = { src: a.href, alt: "crop" };
      if (a.textContent === "img_detected") out.found = { src: a.href, alt: "the best template's box" };
    });
    return out;
  }

  function figure(image, cls) {
    if (!image) return null;
    if (image.outline) {
      const outline = image.outline.cloneNode(true);
      outline.removeAttribute("width");
      outline.removeAttribute("height");
      return el("figure", { class: cls },
        el("div", { class: "cv-ov" }, el("img", { src: image.src, alt: image.alt }), outline),
        el("figcaption", { text: image.alt + "; dashed cyan: the crossing found in the whole photo" }));
    }
    return el("figure", { class: cls },
      el("img", { src: image.src, alt: image.alt }),
      el("figcaption", { text: image.alt }));
  }

  function cellHtml(row, selector) {
    const cell = row && row.querySelector(selector);
    if (!cell) return el("span", { text: "–" });
    const copy = cell.cloneNode(true);
    copy.querySelectorAll(".eye, .cv-mark").forEach((e) => e.remove());
    return el("div", {}, ...Array.from(copy.childNodes));
  }

  function render() {
    renderBar();
    if (!state.open) {
      if (view) view.hidden = true;
      return;
    }
    if (!view) {
      view = el("div", { id: "cv", role: "dialog", "aria-label": "Check by eye" });
      document.body.append(view);
    }
    view.hidden = false;
    const photos = list();
    if (state.index >= photos.length) state.index = Math.max(0, photos.length - 1);
    const photo = photos[state.index];
    const head = el("header", {},
      el("h2", {}, "Check by eye ", el("span", { id: "cv-place", text: photos.length ? (state.index + 1) + " / " + photos.length : "0 / 0" })),
      el("span", { id: "cv-progress", text: progressText() }),
      el("span", { class: "cv-scope", text: state.all ? "all photos (a: only those to check)" : "photos to check (a: all photos)" }),
      el("button", { type: "button", onclick: () => toggleHelp() }, "? help"),
      el("button", { type: "button", onclick: closeView }, "close (Esc)"));
    if (!photo) {
      fill(view, head, el("p", { class: "cv-none", text: "No photo to check." }), helpBox());
      return;
    }
    const row = rowOf(photo);
    const images = imagesOf(row);
    const entry = entryOf(photo.name);
    const status = state.status.get(photo.name);
    const stored = state.checks.get(photo.name);

    const verdicts = el("div", { class: "cv-verdicts" },
      ...VERDICTS.map((v) => el("button", {
        type: "button", "data-verdict": v.verdict,
        class: entry.verdict === v.verdict ? "on" : null,
        onclick: () => change({ verdict: v.verdict }),
      }, el("kbd", { text: v.key }), " " + v.label)),
      el("button", { type: "button", class: "cv-clear", onclick: clearCheck }, el("kbd", { text: "x" }), " Clear"));

    const countText = state.count !== "" ? state.count + "▌" : (entry.stripes === null || entry.stripes === undefined ? "–" : String(entry.stripes));
    const classes = el("div", { class: "cv-classes" }, "Wear class: ",
      ...Array.from({ length: state.classes }, (_, i) => el("button", {
        type: "button", "data-class": i + 1, title: state.ranges[i] || null,
        class: entry.wear_class === i + 1 ? "on" : null,
        onclick: () => change({ wear_class: entry.wear_class === i + 1 ? null : i + 1 }),
      }, String(i + 1))));
    const note = el("input", {
      type: "text", id: "cv-note", maxlength: "500", placeholder: "note (e to write, Enter to save)",
      value: entry.note || "",
    });
    note.addEventListener("keydown", (e) => {
      if (e.key === "Enter") {
        e.preventDefault();
        change({ note: note.value });
        note.blur();
      } else if (e.key === "Escape") {
        e.preventDefault();
        note.blur();
      }
      e.stopPropagation();
    });

    fill(view, head,
      state.problem ? el("p", { class: "cv-problem", id: "cv-problem", text: state.problem }) : null,
      el("div", { class: "cv-body" },
        el("div", { class: "cv-images" },
          figure(images.main, "cv-main"),
          el("div", { class: "cv-side" },
            figure(images.crop, "cv-crop"),
            figure(images.found, "cv-thumb"),
            ...images.thumbs.map((t) => figure(t, "cv-thumb")),
            photo.photo ? el("a", { href: "/photos/" + encodeURIComponent(photo.photo), target: "_blank" }, "original photo") : null)),
        el("div", { class: "cv-panel" },
          el("h3", { id: "cv-name", text: photo.name }),
          el("p", { class: "cv-line", text: "line " + photo.line + " · " + photo.status + (photo.check ? " · to check" : "") }),
          el("div", { class: "cv-figures" },
            el("div", {}, el("b", { text: "Stripes " }), cellHtml(row, "td.stripes")),
            el("div", {}, el("b", { text: "Wear " }), cellHtml(row, "td.wear")),
            el("div", {}, el("b", { text: "Window " }), cellHtml(row, "td.win"))),
          el("div", { class: "cv-reasons" }, el("b", { text: "Why to check" }), cellHtml(row, "td.review")),
          el("h3", { text: "What you see" }),
          verdicts,
          el("div", { class: "cv-count" }, "Painted bars: ", el("span", { id: "cv-count", text: countText }),
            el("span", { class: "cv-hint", text: " (digits, Enter)" })),
          classes,
          note,
          el("p", { id: "cv-status", class: status ? "cv-" + status.kind : "cv-plain",
            text: status ? status.text : stored ? "saved " + stored.checked_at.replace("T", " ") : "not checked" }))),
      helpBox());
  }

  let helpShown = false;
  function toggleHelp() {
    helpShown = !helpShown;
    render();
  }

  function helpBox() {
    if (!helpShown) return null;
    const rows = [
      ["r s n c", "verdict: repaint, sound, no crossing, cannot tell (saved at once)"],
      ["0–9, Enter", "the painted bars you count; Backspace takes a digit back"],
      ["Shift+1–9", "wear class (again to take it off)"],
      ["e", "write a note; Enter saves it, Esc leaves it"],
      ["x or Delete", "clear the photo's check"],
      ["→ ↓ j", "next photo"],
      ["← ↑ k", "previous photo"],
      ["a", "all photos, or only those to check"],
      ["?", "this help"],
      ["Esc", "close the help, then the view"],
    ];
    return el("div", { id: "cv-help" }, el("h3", { text: "Keys" }),
      el("table", {}, ...rows.map(([k, t]) => el("tr", {}, el("th", { text: k }), el("td", { text: t })))));
  }

  document.addEventListener("keydown", (e) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const typing = e.target && (e.target.tagName === "INPUT" || e.target.tagName === "TEXTAREA");
    if (typing) return;
    if (!state.open) {
      if (e.key === "v") {
        e.preventDefault();
        openView(state.index);
      }
      return;
    }
    const k = e.key;
    if (e.shiftKey && /^Digit[1-9]$/.test(e.code)) {
      const n = Number(e.code.slice(5));
      if (n <= state.classes) {
        const entry = entryOf((list()[state.index] || {}).name);
        change({ wear_class: entry.wear_class === n ? null : n });
      }
    } else if (/^[0-9]$/.test(k)) {
      if (state.count.length < 2) state.count += k;
      render();
    } else if (k === "Backspace") {
      state.count = state.count.slice(0, -1);
      render();
    } else if (k === "Enter") {
      if (state.count !== "") {
        const n = Number(state.count);
        state.count = "";
        change({ stripes: n });
      }
    } else if (k === "ArrowRight" || k === "ArrowDown" || k === "j") {
      go(1);
    } else if (k === "ArrowLeft" || k === "ArrowUp" || k === "k") {
      go(-1);
    } else if (k === "x" || k === "Delete") {
      clearCheck();
    } else if (k === "e") {
      const note = document.getElementById("cv-note");
      if (note) note.focus();
    } else if (k === "a") {
      const photo = list()[state.index];
      state.all = !state.all;
      const at = photo ? list().indexOf(photo) : 0;
      state.index = at < 0 ? 0 : at;
      render();
    } else if (k === "?") {
      toggleHelp();
    } else if (k === "Escape") {
      if (helpShown) toggleHelp();
      else closeView();
    } else {
      const v = VERDICTS.find((x) => x.key === k);
      if (!v) return;
      change({ verdict: v.verdict });
    }
    e.preventDefault();
  });

  // The photos and the checks are asked for at once, before the page has finished loading.
  const asked = Promise.all([
    fetch("/api/photos").then((r) => r.json()),
    fetch("/api/checks").then((r) => r.json()),
  ]);

  async function start() {
    buildBar();
    let photos, checks;
    try {
      [photos, checks] = await asked;
    } catch (e) {
      bar.textContent = "The review server cannot be reached: checks cannot be saved.";
      return;
    }
    state.classes = photos.classes;
    state.ranges = photos.class_ranges || [];
    const order = (p) => {
      const row = rowOf(p);
      return row && row.dataset.order !== undefined ? Number(row.dataset.order) : 1e9 + p.line;
    };
    state.photos = (photos.photos || []).map((p) => Object.assign({ order: order(p) }, p));
    state.photos.sort((a, b) => a.order - b.order || a.line - b.line);
    for (const c of checks.checks || []) state.checks.set(c.name, c);
    state.problem = checks.problem;
    state.photos.forEach(markRow);
    bar.dataset.review = "ready";
    // The view opens at once where there are photos to check, unless the report was asked for.
    const wantsView =
      location.hash === "#check" || (location.hash === "" && toCheck().length > 0);
    if (wantsView) openView(0);
    else closeView();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();

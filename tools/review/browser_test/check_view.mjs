// Drives the check view of a running crosswalk_review in Debian's Chromium, by keyboard as an
// inspector would: three photos checked, a reload that finds them, one changed and one cleared,
// then crosswalk_report run and the "repaint" check found on the repaint list.
// usage: node check_view.mjs URL RUN_FOLDER CROSSWALK_REPORT SCREENSHOT.png
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";
import { strict as assert } from "node:assert";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");

const [url, runFolder, reportProgram, screenshot] = process.argv.slice(2);
const browserPath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];
if (process.getuid?.() === 0) args.push("--no-sandbox");

const browser = await chromium.launch({ executablePath: browserPath, args });
let failed = false;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.setDefaultTimeout(10000);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));

  // The address the server prints opens on the check view.
  const open = async () => {
    await page.goto(url);
    await page.waitForSelector('#cv-bar[data-review="ready"]', { state: "attached" });
    await page.waitForSelector("#cv:not([hidden])");
  };
  const name = () => page.textContent("#cv-name");
  const saved = async (what) => {
    await page.waitForFunction((w) => {
      const s = document.getElementById("cv-status");
      return s && s.className === "cv-saved" && s.textContent.startsWith(w);
    }, what);
  };
  const checks = async () => {
    const answer = await page.request.get(url + "api/checks");
    assert.equal(answer.status(), 200);
    return new Map((await answer.json()).checks.map((c) => [c.name, c]));
  };

  const started = Date.now();
  await open();
  console.log("check view open in " + (Date.now() - started) + " ms");
  const progress = await page.textContent("#cv-progress");
  const total = Number(/^0 of (\d+) checked/.exec(progress)?.[1]);
  assert.ok(total >= 3, "at least three photos to check: " + progress);

  // Three photos by keyboard: a count, a verdict, a class and a note.
  const first = await name();
  await page.keyboard.type("7");
  await page.keyboard.press("Enter");
  assert.equal(await page.textContent("#cv-status"), "give a verdict to save");
  await page.keyboard.press("r");
  await saved("saved");
  await page.keyboard.press("e");
  await page.keyboard.type("paint gone at the kerb");
  await page.keyboard.press("Enter");
  await saved("saved");
  await page.keyboard.press("j");
  const second = await name();
  assert.notEqual(second, first);
  await page.keyboard.press("s");
  await saved("saved");
  await page.keyboard.press("ArrowRight");
  const third = await name();
  await page.keyboard.press("n");
  await saved("saved");
  await page.keyboard.press("Shift+Digit2");
  await saved("saved");
  assert.equal(await page.textContent("#cv-progress"), "3 of " + total + " checked");
  await page.keyboard.press("?");
  await page.waitForSelector("#cv-help");
  await page.keyboard.press("Escape");

  let stored = await checks();
  assert.deepEqual(
    [stored.get(first).verdict, stored.get(first).stripes, stored.get(first).note],
    ["repaint", 7, "paint gone at the kerb"]);
  assert.equal(stored.get(second).verdict, "sound");
  assert.deepEqual([stored.get(third).verdict, stored.get(third).wear_class], ["no crossing", 2]);

  // A reload shows them again; one is changed and one cleared.
  await open();
  assert.equal(await name(), first);
  assert.equal(await page.getAttribute('#cv [data-verdict="repaint"]', "class"), "on");
  assert.ok((await page.textContent("#cv-status")).startsWith("saved "));
  assert.equal(await page.textContent("#cv-progress"), "3 of " + total + " checked");
  await page.keyboard.press("j");
  await page.keyboard.press("c");
  await saved("saved");
  await page.keyboard.press("j");
  await page.keyboard.press("x");
  await saved("check cleared");
  assert.equal(await page.textContent("#cv-progress"), "2 of " + total + " checked");
  stored = await checks();
  assert.equal(stored.get(second).verdict, "cannot tell");
  assert.ok(!stored.has(third));

  await page.keyboard.press("k");
  await page.keyboard.press("k");
  assert.equal(await name(), first);
  await page.waitForFunction(() => Array.from(document.querySelectorAll("#cv img")).every((i) => i.complete));
  await page.screenshot({ path: screenshot });

  // The report takes the checks: the "repaint" check stands on the repaint list.
  execFileSync(reportProgram, [], { cwd: runFolder, stdio: ["ignore", "ignore", "inherit"] });
  // A fresh load: from the view's address, "#report" alone would only change the hash.
  await page.goto("about:blank");
  await page.goto(url + "#report");
  await page.waitForSelector('#cv-bar[data-review="ready"]');
  const onList = await page.$$eval('table[data-part="list"] tr[data-repaint]', (rows) =>
    rows.map((r) => [r.querySelector("td.name").textContent, r.querySelector("td.wear").textContent]));
  const entry = onList.find(([n]) => n === first);
  assert.ok(entry, first + " is on the repaint list: " + JSON.stringify(onList));
  assert.ok(entry[1].includes("checked by eye"), entry[1]);
  // From the report, v opens the view.
  assert.ok(await page.isHidden("#cv"));
  await page.keyboard.press("v");
  await page.waitForSelector("#cv:not([hidden])");
  assert.deepEqual(errors, []);
  console.log("check view: 3 photos checked by keyboard, found after a reload, one changed, " +
    "one cleared; " + first + " on the repaint list, checked by eye");
} catch (e) {
  console.error(e);
  failed = true;
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);

// How long the review page with its check view takes to open in Chromium, and how many images
// it has fetched by then. usage: node page_open.mjs URL [RUNS]
import { execFileSync } from "node:child_process";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const { chromium } = require("playwright-core");
const [url, runs = "5"] = process.argv.slice(2);
const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync"];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath, args });
// Opens `address` and waits until `ready` holds: the milliseconds, and the images fetched.
async function open(address, ready) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  let fetched = 0;
  page.on("requestfinished", (r) => { if (r.resourceType() === "image") ++fetched; });
  const start = Date.now();
  await page.goto(address, { waitUntil: "load" });
  await ready(page);
  const ms = Date.now() - start;
  const rows = await page.$$eval("table.rows tr[data-row]", (r) => r.length);
  await page.close();
  return { ms, fetched, rows };
}
async function figure(what, address, ready) {
  const runs_ = [];
  for (let i = 0; i < Number(runs); ++i) runs_.push(await open(address, ready));
  const ms = runs_.map((r) => r.ms).sort((a, b) => a - b);
  console.log(`${what}: ${runs_[0].rows} rows, median ${ms[ms.length >> 1]} ms, slowest ` +
    `${ms[ms.length - 1]} ms over ${ms.length} runs; ${runs_[0].fetched} images fetched`);
}
// The address the server prints: the check view, opened at once.
await figure("the printed address, the check view open", url, async (page) => {
  await page.waitForSelector("#cv:not([hidden]) #cv-name");
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
});
// The report with its rows laid out and painted ("#report"), then the check view opened from it.
await figure("the report (#report), then the check view (v)", url + "#report", async (page) => {
  await page.waitForSelector('#cv-bar[data-review="ready"]', { state: "attached" });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.keyboard.press("v");
  await page.waitForSelector("#cv:not([hidden]) #cv-name");
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
});
await browser.close();

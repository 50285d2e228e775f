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
const times = [];
let images = 0, rows = 0;
for (let i = 0; i < Number(runs); ++i) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  let fetched = 0;
  page.on("requestfinished", (r) => { if (r.resourceType() === "image") ++fetched; });
  const start = Date.now();
  await page.goto(url, { waitUntil: "load" });
  await page.waitForSelector('body[data-review="ready"]');
  await page.keyboard.press("v");
  await page.waitForSelector("#cv:not([hidden]) #cv-name");
  times.push(Date.now() - start);
  images = fetched;
  rows = await page.$$eval("table.rows tr[data-row]", (r) => r.length);
  await page.close();
}
await browser.close();
times.sort((a, b) => a - b);
console.log(`page open with the check view: ${rows} rows, median ${times[times.length >> 1]} ms, ` +
  `slowest ${times[times.length - 1]} ms over ${times.length} runs; ${images} images fetched on open`);

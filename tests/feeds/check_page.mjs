// Renders vandara.html in headless Chromium at a desktop and a phone width and checks that the
// current month's grid shows its counts: the texts check_html.py found in the data files, each one
// inside the viewport, uncovered, and drawn (its part of the screenshot holds more than one colour),
// and named in words in the browser's accessibility tree, as are the weekdays.
// The screenshots are kept in SHOTS.
//
//   node check_page.mjs HTML EXPECTED.json SHOTS
// Chromium: the setting VANDARA_CHROMIUM, else chromium or chromium-browser on PATH.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [htmlPath, expectedPath, shots] = process.argv.slice(2);
const expected = JSON.parse(fs.readFileSync(expectedPath, 'utf8'));
const failures = [];
const expect = (condition, what) => {
  if (!condition) failures.push(what);
};

function findChromium() {
  if (process.env.VANDARA_CHROMIUM) return process.env.VANDARA_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no Chromium: set VANDARA_CHROMIUM or put chromium on PATH');
}

const views = [
  { name: 'desktop', viewport: { width: 1280, height: 800 } },
  { name: 'phone', viewport: { width: 375, height: 667 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
];

// The number of colours in each box of a PNG screenshot, counted by the browser's own decoder.
async function coloursIn(page, png, boxes, scale) {
  return page.evaluate(
    async ({ data, boxes, scale }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return boxes.map((box) => {
        const pixels = context.getImageData(
          Math.floor(box.x * scale), Math.floor(box.y * scale),
          Math.max(1, Math.ceil(box.width * scale)), Math.max(1, Math.ceil(box.height * scale))).data;
        const seen = new Set();
        for (let i = 0; i < pixels.length; i += 4) seen.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
        return seen.size;
      });
    },
    { data: png.toString('base64'), boxes, scale });
}

async function check(executablePath, view) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vandara-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    // Chromium's sandbox does not start for root; everyone else keeps it.
    chromiumSandbox: process.getuid() !== 0,
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
    viewport: view.viewport,
    isMobile: view.isMobile ?? false,
    hasTouch: view.hasTouch ?? false,
    deviceScaleFactor: view.deviceScaleFactor ?? 1,
    offline: true,
  });
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.resolve(htmlPath)).href);
    const { width, height } = view.viewport;
    const where = view.name;
    const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    expect(scrollWidth <= width, `${where}: the page is ${scrollWidth} pixels wide`);

    const cells = page.locator(`section[aria-labelledby="${expected.month}"] td:has(.counts)`);
    const shown = {};
    const boxes = [];
    for (let i = 0; i < (await cells.count()); ++i) {
      const cell = cells.nth(i);
      const day = (await cell.locator('.day').textContent()).trim();
      const counts = cell.locator('.counts');
      shown[day] = (await counts.textContent()).trim();
      const [dayCount, eveningCount] = shown[day].replace(/[()]/g, '').split('/');
      const name = `${day}: ${dayCount} day, ${eveningCount} evening items`;
      expect(await cell.getByRole('link', { name, exact: true }).count() === 1,
             `${where}: day ${day} is not named "${name}" for a screen reader`);
      expect(await counts.isVisible(), `${where}: the counts of day ${day} are hidden`);
      const box = await counts.boundingBox();
      if (!box) continue;
      expect(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height,
             `${where}: the counts of day ${day} at ${JSON.stringify(box)} are outside the viewport`);
      const cellBox = await cell.boundingBox();
      expect(box.width <= cellBox.width + 0.5, `${where}: the counts of day ${day} overflow their cell`);
      const uncovered = await counts.evaluate((element) => {
        const r = element.getBoundingClientRect();
        const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        return element.contains(top);
      });
      expect(uncovered, `${where}: something covers the counts of day ${day}`);
      boxes.push({ day, box });
    }
    for (const name of ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday']) {
      const headers = await page.getByRole('columnheader', { name, exact: true }).count();
      expect(headers === 2, `${where}: ${headers} column headers named ${name}`);
    }
    expect(JSON.stringify(shown) === JSON.stringify(expected.counts),
           `${where}: the grid shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected.counts)}`);

    const png = await page.screenshot({ path: path.join(shots, `vandara-${view.name}.png`) });
    const helper = await context.newPage();
    const colours = await coloursIn(helper, png, boxes.map((b) => b.box), view.deviceScaleFactor ?? 1);
    colours.forEach((n, i) => expect(n > 1, `${where}: nothing is drawn where the counts of day ${boxes[i].day} stand`));
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const executablePath = findChromium();
for (const view of views) await check(executablePath, view);
for (const failure of failures.slice(0, 40)) console.log(failure);
process.exit(failures.length ? 1 : 0);

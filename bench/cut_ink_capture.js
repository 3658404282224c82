// One full-page screenshot of a real page in headless Chromium, as a browser's
// "capture full size screenshot" takes it: the whole document top to bottom
// in one PNG, at the viewport's width and device scale factor. Whatever the
// page pins (sticky headers, fixed bars) is put back in the flow first, so
// that it shows once where it belongs rather than wherever the viewport ended.
// usage: node cut_ink_capture.js URL OUT.png WIDTH HEIGHT DPR
const puppeteer = require('puppeteer-core');
const fs = require('fs');
const os = require('os');
const path = require('path');
(async () => {
  const [url, out, w, h, dpr] = process.argv.slice(2);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-capture-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.TOLVANE_CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--hide-scrollbars',
      '--font-render-hinting=none', `--user-data-dir=${profile}`],
  });
  try {
    const page = await browser.newPage();
    // A narrow viewport is a phone's: the page sees a mobile browser with touch.
    const phone = +w < 600;
    await page.setViewport({
      width: +w, height: +h, deviceScaleFactor: +dpr, isMobile: phone, hasTouch: phone,
    });
    await page.goto(url, { waitUntil: 'load' });
    await page.evaluate(() => {
      const style = document.createElement('style');
      style.textContent =
        '::-webkit-scrollbar{display:none} *{animation:none !important;transition:none !important}';
      document.head.appendChild(style);
      for (const el of document.querySelectorAll('*')) {
        const p = getComputedStyle(el).position;
        if (p === 'fixed' || p === 'sticky') el.style.position = 'static';
      }
    });
    const tmp = `${out}.part.png`;
    await page.screenshot({ path: tmp, type: 'png', fullPage: true, captureBeyondViewport: true });
    fs.renameSync(tmp, out);
    const rows = await page.evaluate(() => document.documentElement.scrollHeight);
    process.stdout.write(`${out} ${+w}x${rows} css px at ${dpr}x\n`);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})().catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});

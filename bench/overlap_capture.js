// Screen-by-screen captures of a real page in headless Chromium, as a person
// takes them on a phone or in a chat app: scroll, shoot, scroll again. With
// BARS a chat app's fixed top bar (its clock changing from shot to shot) and
// message box are pinned over the page. meta.txt records the screen's rows,
// the bars' rows and each shot's scroll position in device pixels, which is
// all a perfect merge needs to know.
// usage: node overlap_capture.js URL OUTDIR WIDTH HEIGHT DPR STEP_FRACTION SCREENS BARS(0|1) FORMAT(png|jpeg) [START_CSS]
const puppeteer = require('puppeteer-core');
const fs = require('fs');
const os = require('os');
const path = require('path');
(async () => {
  const [url, out, w, h, dpr, step, screens, bars, format, start] = process.argv.slice(2);
  const width = +w, height = +h, scale = +dpr, count = +screens, withBars = bars === '1';
  fs.mkdirSync(out, { recursive: true });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-capture-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run', '--hide-scrollbars',
      '--font-render-hinting=none', `--user-data-dir=${profile}`],
  });
  const page = await browser.newPage();
  await page.setViewport({ width, height, deviceScaleFactor: scale });
  await page.goto(url, { waitUntil: 'load' });
  const topCss = withBars ? 48 : 0, bottomCss = withBars ? 56 : 0;
  await page.evaluate((withBars, topCss, bottomCss) => {
    const style = document.createElement('style');
    style.textContent = '::-webkit-scrollbar{display:none} html{scroll-behavior:auto !important}' +
      '*{animation:none !important;transition:none !important;caret-color:transparent}';
    document.head.appendChild(style);
    // Whatever the page pins itself stays in the flow, so only our bars are fixed.
    for (const el of document.querySelectorAll('*')) {
      const p = getComputedStyle(el).position;
      if (p === 'fixed' || p === 'sticky') el.style.position = 'static';
    }
    if (!withBars) return;
    const top = document.createElement('div');
        top.style.cssText = `position:fixed;left:0;right:0;top:0;height:${topCss}px;background:#075e54;color:#fff;` +
      'font:bold 18px sans-serif;display:flex;align-items:center;padding:0 12px;z-index:99999;box-sizing:border-box';
    top.innerHTML = '<span>Docs chat</span><span id="capture-clock" style="margin-left:auto;font-size:14px">9:41</span>';
    const bottom = document.createElement('div');
    bottom.style.cssText = `position:fixed;left:0;right:0;bottom:0;height:${bottomCss}px;background:#f0f0f0;` +
      'border-top:1px solid #ccc;z-index:99999;box-sizing:border-box;padding:8px';
    bottom.innerHTML = '<div style="background:#fff;border-radius:18px;height:38px;font:15px sans-serif;' +
      'color:#888;display:flex;align-items:center;padding:0 14px">Type a message</div>';
    document.body.appendChild(top);
    document.body.appendChild(bottom);
  }, withBars, topCss, bottomCss);
  const contentCss = height - topCss - bottomCss;
  const stepCss = Math.max(1, Math.round(contentCss * +step));
  const scrolls = [];
  for (let i = 0; i < count; ++i) {
    await page.evaluate((y, i) => {
      window.scrollTo(0, y);
      const clock = document.getElementById('capture-clock');
      if (clock) clock.textContent = `9:${41 + i}`;
    }, (+start || 0) + i * stepCss, i);
    const y = await page.evaluate(() => window.scrollY);
    if (scrolls.length > 0 && y === scrolls[scrolls.length - 1]) break;
    scrolls.push(y);
    await page.screenshot({ path: path.join(out, `screen-${i}.${format === 'jpeg' ? 'jpg' : 'png'}`), type: format,
      quality: format === 'jpeg' ? 85 : undefined });
  }
  const meta = `screen_rows ${height * scale}\ntop_bar ${topCss * scale}\nbottom_bar ${bottomCss * scale}\n` +
    `scrolls ${scrolls.map((y) => Math.round(y * scale)).join(' ')}\n`;
  fs.writeFileSync(path.join(out, 'meta.txt'), meta);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  process.stdout.write(meta);
})();

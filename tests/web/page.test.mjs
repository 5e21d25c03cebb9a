// The page in a real browser: headless Chromium, driven by puppeteer-core,
// opens build-web/site/index.html from disk and is used as a user would, through
// the ids of its controls. Transcripts and downloaded documents are compared
// with the Linux program's. A failing test leaves a screenshot of the page in
// the artifacts folder (KOLVEN_ARTIFACTS, default build-web/test-artifacts).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import puppeteer from 'puppeteer-core';

import {exampleLogbook, makeWorkDir, runProgram, siteDir, sourceDir, uddfProgramPath,
  withoutDateLine, withoutGeneratorTime} from './support.mjs';

const pageUrl = pathToFileURL(path.join(siteDir, 'index.html')).href;
const artifactsDir = path.resolve(
    process.env.KOLVEN_ARTIFACTS ?? path.join(sourceDir, 'build-web/test-artifacts'));

function findOnPath(program) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, program);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  throw new Error(`${program} is not on PATH (Debian package chromium)`);
}

let browser;
let work;
let truncatedLogbook;
let server;
let serverUrl;

// The site folder as any static web server gives it.
function serveSite(request, response) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css'};
  const name = path.basename(new URL(request.url, 'http://localhost').pathname) || 'index.html';
  const file = path.join(siteDir, name);
  if (!fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {'Content-Type': types[path.extname(file)] ?? 'application/octet-stream'});
  response.end(fs.readFileSync(file));
}

before(async () => {
  work = makeWorkDir('kolven-page-');
  // The example cut at 700 bytes ends inside its second dive.
  fs.mkdirSync(path.join(work, 'truncated'));
  truncatedLogbook = path.join(work, 'truncated', 'dives.log');
  fs.writeFileSync(truncatedLogbook, fs.readFileSync(exampleLogbook).subarray(0, 700));

  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${path.join(work, 'profile')}`];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');  // Chromium refuses to start its sandbox as root
  }
  browser = await puppeteer.launch({executablePath: findOnPath('chromium'), headless: true, args});

  server = http.createServer(serveSite);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/index.html`;
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// A fresh browser context per test, with downloads going to its own folder;
// requests made after the page's load event are recorded.
async function openPage(url = pageUrl, viewport = {width: 1000, height: 800}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior',
      {behavior: 'allow', downloadPath: downloads, browserContextId: context.id});
  const requestsAfterLoad = [];
  let loaded = false;
  page.on('request', (request) => {
    if (loaded && !/^(blob|data):/.test(request.url())) {
      requestsAfterLoad.push(request.url());
    }
  });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.goto(url, {waitUntil: 'load'});
  loaded = true;
  await page.waitForSelector('body[data-state="ready"]');
  return {page, context, downloads, requestsAfterLoad, pageErrors};
}

// Runs `body` on a fresh page; on failure the page's screenshot is saved.
function pageTest(title, body, options = {}) {
  test(title, async () => {
    const opened = await openPage(options.url?.(), options.viewport);
    try {
      await body(opened);
      assert.deepEqual(opened.pageErrors, [], 'errors in the page');
      assert.deepEqual(opened.requestsAfterLoad, [], 'requests after the page had loaded');
    } catch (failure) {
      fs.mkdirSync(artifactsDir, {recursive: true});
      const shot = path.join(artifactsDir, `${title.replace(/[^A-Za-z0-9]+/g, '-')}.png`);
      await opened.page.screenshot({path: shot, fullPage: true}).catch(() => {});
      failure.message += `\n(screenshot: ${shot})`;
      throw failure;
    } finally {
      await opened.context.close();
    }
  });
}

async function chooseAndConvert(page, logbookFile) {
  const input = await page.$('#logbook');
  await input.uploadFile(logbookFile);
  await page.click('#convert');
  await page.waitForSelector('body[data-state="converted"], body[data-state="failed"]');
}

const transcriptOf = (page) => page.$eval('#transcript', (node) => node.textContent);

async function downloadLink(page) {
  return page.$eval('#download', (link) => ({
    hidden: link.hidden || link.getClientRects().length === 0,
    href: link.getAttribute('href'),
    name: link.getAttribute('download'),
  }));
}

// Clicks the download link and returns the saved file's bytes.
async function download(page, downloads, name) {
  await page.click('#download');
  const saved = path.join(downloads, name);
  for (let waited = 0; waited < 10000; waited += 50) {
    if (fs.existsSync(saved)) {
      return fs.readFileSync(saved);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no ${name} downloaded into ${downloads}: ${fs.readdirSync(downloads)}`);
}

// What the program shows on a terminal for the same logbook and language:
// standard output, then the plain-words line of standard error.
function programScreen(program) {
  return program.stdout.toString() + program.stderr.toString();
}

describe('the page', () => {
  pageTest('converts the example in German and offers the Linux program\'s document',
      async ({page, downloads}) => {
        assert.equal(await page.$eval('#language', (select) => select.value), 'de');
        await chooseAndConvert(page, exampleLogbook);
        const program = runProgram(exampleLogbook, 'dives.log', false);
        assert.equal(program.exitCode, 0);
        assert.equal(await transcriptOf(page), programScreen(program));

        const link = await downloadLink(page);
        assert.equal(link.hidden, false);
        assert.equal(link.name, 'dives.udc');
        const saved = await download(page, downloads, 'dives.udc');
        assert.equal(withoutDateLine(saved), withoutDateLine(program.document));
      });

  pageTest('switches to English as the program\'s -e does', async ({page, downloads}) => {
    await page.select('#language', 'en');
    assert.equal(await page.$eval('html', (html) => html.lang), 'en');
    assert.equal(await page.$eval('#convert', (button) => button.textContent), 'Convert');
    await chooseAndConvert(page, exampleLogbook);
    const program = runProgram(exampleLogbook, 'dives.log', true);
    assert.equal(await transcriptOf(page), programScreen(program));
    const saved = await download(page, downloads, 'dives.udc');
    assert.equal(withoutDateLine(saved), withoutDateLine(program.document));
  });

  pageTest('offers kolvenbrisander-uddf\'s document when UDDF is chosen', async ({page, downloads}) => {
    assert.equal(await page.$eval('#format', (select) => select.value), 'udcf');
    await page.select('#format', 'uddf');
    await chooseAndConvert(page, exampleLogbook);
    const program = runProgram(exampleLogbook, 'dives.log', false, uddfProgramPath);
    assert.equal(await transcriptOf(page), programScreen(program));
    assert.equal((await downloadLink(page)).name, 'dives.uddf');
    const saved = await download(page, downloads, 'dives.uddf');
    assert.equal(withoutGeneratorTime(saved), withoutGeneratorTime(program.document));
  });

  pageTest('a truncated logbook gives the report and withdraws the download', async ({page}) => {
    await chooseAndConvert(page, exampleLogbook);
    assert.equal((await downloadLink(page)).hidden, false);

    await chooseAndConvert(page, truncatedLogbook);
    const program = runProgram(truncatedLogbook, 'dives.log', false);
    assert.equal(program.exitCode, 100);
    const transcript = await transcriptOf(page);
    assert.equal(transcript, programScreen(program));
    assert.match(transcript, /Runtime error 100 at 0000:02BC\.\r\nkolvenbrisander: das Logbuch endet/);
    assert.deepEqual(await downloadLink(page), {hidden: true, href: null, name: null});
  });

  pageTest('pressing Convert with nothing chosen says so', async ({page}) => {
    await page.click('#convert');
    await page.waitForSelector('body[data-state="no-file"]');
    assert.match(await transcriptOf(page), /Keine Logbuch-Datei gewählt/);
    assert.equal((await downloadLink(page)).hidden, true);
  });

  pageTest('takes a file dropped anywhere on the page as the logbook', async ({page, downloads}) => {
    const bytes = [...fs.readFileSync(exampleLogbook)];
    await page.$eval('h1', (target, bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'dives.log'));
      target.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
        cancelable: true}));
    }, bytes);
    assert.equal(await page.$eval('#logbook', (input) => input.files[0]?.name), 'dives.log');
    await page.click('#convert');
    await page.waitForSelector('body[data-state="converted"]');
    const program = runProgram(exampleLogbook, 'dives.log', false);
    assert.equal(await transcriptOf(page), programScreen(program));
    const saved = await download(page, downloads, 'dives.udc');
    assert.equal(withoutDateLine(saved), withoutDateLine(program.document));
  });

  pageTest('works from the keyboard alone', async ({page}) => {
    await (await page.$('#logbook')).uploadFile(exampleLogbook);
    const reached = [];
    for (let step = 0; step < 12 && !reached.includes('download'); step++) {
      await page.keyboard.press('Tab');
      const id = await page.evaluate(() => document.activeElement.id);
      if (id === 'convert' && !reached.includes('convert')) {
        await page.keyboard.press('Enter');
        await page.waitForSelector('body[data-state="converted"]');
      }
      reached.push(id);
    }
    const order = ['logbook', 'language', 'convert', 'download'].map((id) => reached.indexOf(id));
    assert.ok(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])),
        `focus order: ${reached.join(', ')}`);
  });

  pageTest('stays readable at 200% zoom: only the transcript scrolls sideways', async ({page}) => {
    await chooseAndConvert(page, exampleLogbook);
    const layout = await page.evaluate(() => {
      const inside = (id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return box.left >= 0 && box.right <= document.documentElement.clientWidth;
      };
      return {
        pageScrollsSideways: document.documentElement.scrollWidth > document.documentElement.clientWidth,
        controlsInside: ['logbook', 'language', 'convert', 'download', 'transcript'].every(inside),
      };
    });
    assert.deepEqual(layout, {pageScrollsSideways: false, controlsInside: true});
  }, {viewport: {width: 640, height: 400, deviceScaleFactor: 2}});

  pageTest('served by a static web server, converts as from disk', async ({page}) => {
    assert.match(page.url(), /^http:/);
    await chooseAndConvert(page, exampleLogbook);
    assert.equal((await downloadLink(page)).name, 'dives.udc');
  }, {url: () => serverUrl});
});

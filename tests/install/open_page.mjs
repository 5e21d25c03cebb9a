// The web page as a package gives it, opened from disk in headless Chromium
// as a diver opens it with a double-click: the example logbook is chosen and
// converted, and the page offers its document. Every request the page makes
// stays in its own folder, so that it needs neither a network nor a server.
//
//   node open_page.mjs PAGE_DIR LOGBOOK
//
// Prints what it saw; exit status 1 when a check fails, 77 when Chromium or
// puppeteer-core is missing.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const [pageDir, logbook] = process.argv.slice(2).map((argument) => path.resolve(argument));

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('SKIP: puppeteer-core is not installed (npm ci in the source folder)');
  process.exit(77);
}
const chromium = (process.env.PATH ?? '').split(path.delimiter).map((dir) => path.join(dir, 'chromium'))
    .find((candidate) => fs.existsSync(candidate));
if (!chromium) {
  console.log('SKIP: Chromium is not installed (Debian: chromium)');
  process.exit(77);
}

const failures = [];
const check = (holds, what) => {
  if (!holds) {
    failures.push(what);
  }
};

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kolven-page-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--lang=en-US', `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) {
  args.push('--no-sandbox');  // Chromium refuses to start its sandbox as root
}
const browser = await puppeteer.launch({executablePath: chromium, headless: true, args});
try {
  const page = await browser.newPage();
  const pageFolder = pathToFileURL(pageDir).href + '/';
  const elsewhere = [];
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(pageFolder) && !/^(blob|data):/.test(url)) {
      elsewhere.push(url);
    }
  });
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href, {waitUntil: 'load'});
  await page.waitForSelector('body[data-state="ready"]', {timeout: 30000});
  await (await page.$('#logbook')).uploadFile(logbook);
  await page.click('#convert');
  await page.waitForSelector('body[data-state="converted"], body[data-state="failed"]', {timeout: 60000});

  const state = await page.$eval('body', (body) => body.dataset.state);
  check(state === 'converted', `the page's state is ${state}, not converted`);
  const name = path.basename(logbook);
  const section = await page.$(`section[data-logbook="${name}"]`);
  check(section !== null, `no line for ${name}`);
  const offered = await page.$eval('#download', (link) => ({name: link.download, href: link.href}))
      .catch(() => null);
  check(offered !== null, 'no download link');
  if (offered) {
    const stem = name.replace(/\.[^.]*$/, '');
    check(offered.name === `${stem}.uddf` || offered.name === `${stem}.udc`,
        `the document is offered as ${offered.name}`);
    const text = await page.evaluate(async (href) => (await fetch(href)).text(), offered.href);
    const dives = (text.match(/<dive[ >]/g) ?? []).length;
    check(dives > 0, `the document holds no dive: ${text.slice(0, 200)}`);
    console.log(`converted ${name}: ${offered.name}, ${text.length} characters, ${dives} dives`);
  }
  check(elsewhere.length === 0, `requests outside the page's folder: ${elsewhere.join(' ')}`);
  check(pageErrors.length === 0, `errors in the page: ${pageErrors.join(' ')}`);
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}

for (const failure of failures) {
  console.error(`FAIL: ${failure}`);
}
process.exit(failures.length === 0 ? 0 : 1);

// The page in a real browser: headless Chromium, driven by puppeteer-core,
// opens build-web/site/index.html from disk and is used as a user would, through
// the ids and data attributes of its controls and sections. Transcripts,
// downloaded documents, the dive tables and the profile pictures are compared
// with the Linux program's documents. A failing test leaves a screenshot of the
// page in the artifacts folder (KOLVEN_ARTIFACTS, default
// build-web/test-artifacts), where the screenshots at 1200 and 390 px go too.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import {pathToFileURL} from 'node:url';

import puppeteer from 'puppeteer-core';

import {alarmRuns, expectedCells, onsetList, readDocument, uddfWholeDivesBefore, wholeDivesBefore} from './document_reading.mjs';
import {exampleLogbook, makeLogbookPath, makeWorkDir, programPath, readCsv, runProgram, siteDir, sourceDir,
  uddfProgramPath, withoutDateLine, withoutGeneratorTime} from './support.mjs';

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

const browsers = {};
let work;
let server;
let serverUrl;
// Logbooks under the names the tests choose them by.
const logbooks = {};
const seedNames = ['deep-dive.log', 'marks.log', 'no-profile-then-profile.log', 'odd-lengths.log',
  'one-dive-german.log', 'odd-headers.log', 'announces-more.log'];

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

// Chromium in the browser language `language` (the page's default until one is chosen).
async function launch(language) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--lang=${language}`, `--accept-lang=${language}`,
    `--user-data-dir=${path.join(work, `profile-${language}`)}`];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');  // Chromium refuses to start its sandbox as root
  }
  return puppeteer.launch({executablePath: findOnPath('chromium'), headless: true, args});
}

function placeLogbook(name, bytes) {
  const dir = fs.mkdtempSync(path.join(work, 'logbook-'));
  logbooks[name] = path.join(dir, name);
  fs.writeFileSync(logbooks[name], bytes);
}

before(async () => {
  // Screenshots of this run only.
  fs.rmSync(artifactsDir, {recursive: true, force: true});
  work = makeWorkDir('kolven-page-');
  const example = fs.readFileSync(exampleLogbook);
  placeLogbook('dives.log', example);
  placeLogbook('dives', example);      // no dot: "dives.log" is looked for and not found
  placeLogbook('dives.udc', example);  // its document would replace it
  placeLogbook('cut.log', example.subarray(0, 1500));  // ends in dive 5 of 5
  placeLogbook('first.log', example.subarray(0, 100));  // ends in dive 1
  placeLogbook('second.log', example.subarray(0, 600));  // ends in dive 2: dive 1 is complete
  placeLogbook('before-start.log', example.subarray(0, 428));  // ends in dive 2's lead bytes, before its start
  // Two downloads of another dive computer's logbook: the later repeats the
  // earlier's six dives and ends inside its tenth.
  const made = (name, dives, profileLength = 300) => {
    const file = path.join(work, name);
    const run = spawnSync(makeLogbookPath, [file, '--dives', String(dives), '--profile-length', String(profileLength)]);
    assert.equal(run.status, 0, `${makeLogbookPath}: ${run.error ?? run.stderr}`);
    return fs.readFileSync(file);
  };
  placeLogbook('early.log', made('early-made.log', 6));
  placeLogbook('dives-all.log', example);  // a logbook named as the document of all dives is
  placeLogbook('Dives.log', example);
  placeLogbook('dives.txt', fs.readFileSync(logbooks['early.log']));  // its document: dives.udc too
  const later = made('later-made.log', 10);
  placeLogbook('later.log', later.subarray(0, later.length - 100));
  placeLogbook('later-whole.log', later);
  placeLogbook('stacked.log', made('stacked-made.log', 1, 2000));  // alarms going off together
  // Two dives of about 300 KB of UDCF each, the logbook ending late in the second.
  const long = made('long-made.log', 2, 32000);
  placeLogbook('long-whole.log', long);
  placeLogbook('long-cut.log', long.subarray(0, long.length - 100));
  placeLogbook('many.log', made('many-made.log', 3000));
  {
    // Rows of unlike heights: every seventh dive without profile, a note in place of its values.
    const file = path.join(work, 'mixed-made.log');
    assert.equal(spawnSync(makeLogbookPath, [file, '--dives', '3000', '--profile-length', '200',
      '--no-profile-every', '7', '--seed', '3']).status, 0);
    placeLogbook('mixed.log', fs.readFileSync(file));
    // Places of the longest form, two texts of 255 markup characters without a blank.
    const longPlaces = path.join(work, 'long-places-made.log');
    assert.equal(spawnSync(makeLogbookPath, [longPlaces, '--dives', '3', '--profile-length', '200',
      '--long-places']).status, 0);
    placeLogbook('long-places.log', fs.readFileSync(longPlaces));
  }
  for (const seed of seedNames) {
    placeLogbook(seed, fs.readFileSync(path.join(sourceDir, 'fuzz/corpus', seed)));
  }
  // Ends in dive 2: dive 1, which has no profile, is complete.
  placeLogbook('no-profile-cut.log',
      fs.readFileSync(path.join(sourceDir, 'fuzz/corpus/no-profile-then-profile.log')).subarray(0, 150));
  [browsers.en, browsers.de] = await Promise.all([launch('en-US'), launch('de')]);
  server = http.createServer(serveSite);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/index.html`;
});

after(async () => {
  await Promise.all(Object.values(browsers).map((browser) => browser.close()));
  server?.close();
  fs.rmSync(work, {recursive: true, force: true});
});

// A fresh browser context per test, with downloads going to its own folder;
// requests made after the page's load event are recorded, and so are the
// download URLs the page holds (made and not yet released). `language` is the
// browser's (a browser in another than English or German is started on first
// use); `beforeLoad` runs in the page before its own scripts.
// `format` is chosen once the page is ready (null: the page's own choice).
async function openPage({url = pageUrl, viewport = {width: 1200, height: 900}, language = 'en', beforeLoad,
  format = 'udcf'} = {}) {
  browsers[language] ??= await launch(language);
  const browser = browsers[language];
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  if (beforeLoad) {
    await page.evaluateOnNewDocument(beforeLoad);
  }
  await page.evaluateOnNewDocument(() => {
    window.heldUrls = new Set();
    const create = URL.createObjectURL;
    const revoke = URL.revokeObjectURL;
    URL.createObjectURL = (blob) => {
      const made = create(blob);
      window.heldUrls.add(made);
      return made;
    };
    URL.revokeObjectURL = (url) => {
      window.heldUrls.delete(url);
      revoke(url);
    };
  });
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
  if (format) {
    await page.select('#format', format);
  }
  return {page, context, downloads, requestsAfterLoad, pageErrors};
}

const artifactName = (title) => path.join(artifactsDir, `${title.replace(/[^A-Za-z0-9]+/g, '-')}.png`);

// Runs `body` on a fresh page; on failure the page's screenshot is saved.
function pageTest(title, body, options = {}) {
  test(title, async () => {
    const opened = await openPage({...options, url: options.url?.()});
    try {
      await body(opened);
      assert.deepEqual(opened.pageErrors, [], 'errors in the page');
      assert.deepEqual(opened.requestsAfterLoad, [], 'requests after the page had loaded');
    } catch (failure) {
      fs.mkdirSync(artifactsDir, {recursive: true});
      const shot = artifactName(title);
      await opened.page.screenshot({path: shot, fullPage: true}).catch(() => {});
      failure.message += `\n(screenshot: ${shot})`;
      throw failure;
    } finally {
      await opened.context.close();
    }
  });
}

async function chooseAndConvert(page, ...names) {
  const input = await page.$('#logbook');
  await input.uploadFile(...names.map((name) => logbooks[name] ?? name));
  // Choosing anew withdraws an earlier conversion's outcome and state.
  await page.waitForSelector('body[data-state="ready"]');
  await page.click('#convert');
  await page.waitForSelector('body[data-state="converted"], body[data-state="failed"]');
  // The list, where there are dives, is filled after the documents are offered.
  await page.waitForFunction(() => !document.querySelector('[data-dive-list][data-state="listing"]'));
}

const sectionSelector = (name) => `section[data-logbook="${name}"]`;

// What a logbook's line shows, for comparing.
function readSection(page, name) {
  return page.$eval(sectionSelector(name), (section) => {
    const link = (selector) => {
      const a = section.querySelector(selector);
      return a && !a.hidden ? {name: a.getAttribute('download'), href: a.getAttribute('href'), id: a.id} : null;
    };
    const console = section.querySelector('details [data-console]');
    return {
      state: section.dataset.state,
      exitCode: section.dataset.exitCode,
      outcome: section.querySelector('.outcome').textContent,
      renameHint: section.querySelector('.outcome .hint-rename') !== null,
      transcript: console.textContent,
      consoleFolded: !console.closest('details').open,
      diagnostic: console.querySelector('.diagnostic')?.textContent ?? '',
      document: link('a[data-download]'),
      complete: link('a[data-download-complete]'),
    };
  });
}

// The one list of dives: each row's attributes, its note where it has one,
// and its cells; of the rows `rows` selects when given.
function readList(page, rows = '[data-dive-list] [data-dive]') {
  return page.$$eval(rows, (rows) => rows.map((row) => ({
    number: Number(row.dataset.dive),
    logbook: row.dataset.logbook,
    copies: Number(row.dataset.copies),
    start: row.dataset.start,
    cut: row.hasAttribute('data-cut'),
    profile: row.dataset.profile !== 'none',
    note: row.querySelector('[data-note]')?.textContent ?? null,
    onsets: row.querySelector('[data-field="alarms"]')?.dataset.onsets ?? null,
    held: row.querySelector('.held-in').textContent,
    // The number in the document of all dives, as scripts and the eye get it.
    documentNumber: row.dataset.number === undefined ? null : Number(row.dataset.number),
    shownNumber: row.querySelector('button').textContent,
    cells: Object.fromEntries([...row.querySelectorAll('[data-field]')].map((cell) =>
      [cell.dataset.field, cell.textContent])),
  })));
}

const rowSelector = (row) => `[data-dive-list] [data-dive="${row.number}"][data-logbook="${row.logbook}"]`;

// How the list reads on the screen (run in the page): how many dive rows
// are whole in view, in the window and in the list's box; the words of the
// place column and of the headers that a line break cuts (a word's letters
// drawn in more than one box; a name may break at a dot or a hyphen); the
// left and right edges of each note shown in place of a dive's values and of
// the columns of those values; and the headers by field.
function readingLayout() {
  const box = document.querySelector('[data-dive-list]');
  const shown = box.getBoundingClientRect();
  const rowsInView = [...box.querySelectorAll('tbody tr')].filter((row) => {
    const rect = row.getBoundingClientRect();
    return rect.top >= Math.max(0, box.querySelector('thead').getBoundingClientRect().bottom - 0.5) &&
      rect.bottom <= Math.min(innerHeight, shown.bottom) + 0.5;
  }).length;
  const brokenWords = [];
  for (const cell of box.querySelectorAll('td.where, thead th')) {
    const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const word of node.data.matchAll(/[^\s.\-]+[.\-]?/g)) {
        const range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const lines = new Set([...range.getClientRects()].filter((rect) => rect.width > 0)
            .map((rect) => Math.round(rect.top)));
        if (lines.size > 1) {
          brokenWords.push(word[0]);
        }
      }
    }
  }
  const headers = {};
  const columns = [...box.querySelectorAll('thead th')];
  const fields = ['number', 'date', 'place', 'depth', 'duration', 'temperature', 'pend', 'interval', 'alarms'];
  columns.forEach((th, index) => {
    headers[fields[index]] = th.textContent;
  });
  const edge = (rect) => ({left: Math.round(rect.left), right: Math.round(rect.right)});
  const notes = [...box.querySelectorAll('[data-note]')].filter((note) => note.checkVisibility())
      .map((note) => edge(note.getBoundingClientRect()));
  const valueColumns = {left: edge(columns[3].getBoundingClientRect()).left,
    right: edge(columns[8].getBoundingClientRect()).right};
  return {rowsInView, brokenWords, notes, valueColumns, headers};
}

// The picture of the chosen dive: its attributes, its marks by kind, the stretches and points drawn,
// and the stretches that reach the plot's right edge (the time axis's last grid line) and that pass it
// by more than a stretch's least width (2 px, which one that begins at the last sample has).
function readPicture(page) {
  return page.$eval('svg[data-profile]', (svg) => {
    const marks = {};
    for (const mark of svg.querySelectorAll('[data-alarm]')) {
      marks[mark.dataset.alarm] = (marks[mark.dataset.alarm] ?? 0) + 1;
    }
    const plotEnd = Math.max(...[...svg.querySelectorAll('.axes line')].filter((line) =>
      line.getAttribute('x1') === line.getAttribute('x2')).map((line) => Number(line.getAttribute('x1'))));
    const stretchEnds = [...svg.querySelectorAll('[data-stretch]')].map((band) =>
      Number(band.getAttribute('x')) + Number(band.getAttribute('width')));
    return {number: Number(svg.dataset.profile), logbook: svg.dataset.logbook, samples: Number(svg.dataset.samples),
      marks, stretches: stretchEnds.length,
      points: svg.querySelector('polyline').getAttribute('points').trim().split(/\s+/).length,
      stretchesToTheEnd: stretchEnds.filter((end) => end > plotEnd - 0.2).length,
      stretchesPastTheEnd: stretchEnds.filter((end) => end > plotEnd + 2.2).length};
  });
}

// The marks a dive's profile has: one per onset, by kind.
function onsetMarks(dive) {
  const runs = alarmRuns(dive);
  return Object.fromEntries(Object.entries(runs).filter(([, kindRuns]) => kindRuns.length > 0)
      .map(([kind, kindRuns]) => [kind, kindRuns.length]));
}

// The bytes behind a download link of the page.
async function fetchBytes(page, href) {
  return Buffer.from(await page.evaluate(async (url) => [...new Uint8Array(
      await (await fetch(url)).arrayBuffer())], href));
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

// What the window shows, from the element of `from` (a selector) on when given.
async function saveScreenshot(page, name, from = null) {
  fs.mkdirSync(artifactsDir, {recursive: true});
  if (from) {
    await page.$eval(from, (node) => node.scrollIntoView());
  }
  await page.screenshot({path: path.join(artifactsDir, name)});
}

describe('the page', () => {
  // The list and the picture show what each logbook's own UDCF document holds,
  // whichever document is offered.
  for (const format of ['udcf', 'uddf']) {
  pageTest(`lists every logbook's dives as their documents have them, the profile with one mark per onset (${format})`,
      async ({page}) => {
        // The logbooks that give a document (the others' outcomes are held below).
        const names = ['dives.log', ...seedNames].filter((name) => runProgram(logbooks[name], name, true).exitCode === 0);
        assert.ok(names.length >= 5);
        await page.select('#format', format);
        await chooseAndConvert(page, ...names);
        const documents = {};
        const uddfDocuments = {};
        let wholeDives = 0;
        for (const name of names) {
          const program = runProgram(logbooks[name], name, true, format === 'uddf' ? uddfProgramPath : undefined);
          const section = await readSection(page, name);
          assert.equal(section.transcript, programScreen(program), name);
          assert.equal(section.consoleFolded, true, `${name}: the console is folded away`);
          if (program.exitCode !== 0) {
            assert.notEqual(section.state, 'done', name);
            continue;
          }
          assert.equal(section.state, 'done', name);
          const saved = await fetchBytes(page, section.document.href);
          if (format === 'uddf') {
            assert.equal(withoutGeneratorTime(saved), withoutGeneratorTime(program.document), name);
          } else {
            assert.equal(withoutDateLine(saved), withoutDateLine(program.document), name);
          }
          documents[name] = readDocument(runProgram(logbooks[name], name, true).document);
          uddfDocuments[name] = format === 'uddf' ? program.document.toString() : null;
          wholeDives += Number(/In this file (\d+) dives/.exec(program.stdout.toString())?.[1] ?? 0);
        }
        const rows = await readList(page);
        // Every dive of every logbook is a row or one of its copies; none of them ends early.
        assert.equal(rows.reduce((sum, row) => sum + row.copies, 0), wholeDives, 'every dive once');
        assert.ok(rows.every((row) => !row.cut));
        const starts = rows.map((row) => row.start);
        assert.deepEqual(starts, [...starts].sort(), 'in the order of the start');
        let pictures = 0;
        let toTheEnd = 0;
        for (const row of rows) {
          const where = `${row.logbook}, dive ${row.number}`;
          const dive = documents[row.logbook].get(row.number);
          assert.equal(row.profile, dive !== undefined, where);
          if (!dive) {
            assert.match(row.note, /^No profile data/, where);
            continue;
          }
          assert.deepEqual(row.cells, expectedCells(dive), where);
          assert.equal(row.start, `${row.cells.date}T${row.cells.time}`, where);
          if (format === 'uddf') {
            // The same moment as the UDDF document's own start.
            const moment = new RegExp(`<divenumber>${row.number}</divenumber>\\s*<datetime>(\\d+-\\d+-\\d+T\\d+:\\d+)`)
                .exec(uddfDocuments[row.logbook]);
            assert.equal(moment[1], row.start, where);
          }
          assert.equal(row.onsets, onsetList(dive), where);
          await page.click(`${rowSelector(row)} td`);
          await page.waitForSelector(`[data-profile="${row.number}"][data-logbook="${row.logbook}"]`);
          const {stretchesToTheEnd, ...picture} = await readPicture(page);
          const marks = onsetMarks(dive);
          // A stretch ends with the plot at the latest.
          assert.deepEqual(picture, {number: row.number, logbook: row.logbook, samples: dive.samples.length, marks,
            stretches: Object.values(marks).reduce((sum, count) => sum + count, 0), points: dive.samples.length,
            stretchesPastTheEnd: 0}, where);
          pictures += Object.keys(marks).length;
          toTheEnd += stretchesToTheEnd;
        }
        assert.ok(pictures > 4, 'the seeds hold alarms');
        assert.ok(toTheEnd > 0, 'an alarm lasts to the end of the plot');
        const marked = readDocument(runProgram(logbooks['marks.log'], 'marks.log', true).document);
        assert.deepEqual(Object.keys(onsetMarks({samples: [...marked.values()].flatMap((dive) => dive.samples)}))
            .sort(), ['ascent', 'breath', 'deco', 'rbt'], 'the seeds hold every kind of alarm');
      });
  }

  pageTest('one list of the dives of several logbooks: each dive once, by its start, with its copies and cuts',
      async ({page}) => {
        const names = ['dives.log', 'cut.log', 'early.log', 'later.log'];
        await chooseAndConvert(page, ...names);
        // The logbooks that end early: their dives as the whole logbook's document has them.
        const whole = {'cut.log': exampleLogbook, 'later.log': logbooks['later-whole.log']};
        const own = Object.fromEntries(names.map((name) => [name, readDocument(runProgram(
            whole[name] ?? logbooks[name], name, true).document)]));
        const rows = await readList(page);
        // number, logbook, copies, cut, profile
        const expected = [
          ...[1, 2, 3, 4, 5, 6].map((n) => [n, 'early.log', 2, false, true]),
          ...[7, 8, 9].map((n) => [n, 'later.log', 1, false, true]),
          [10, 'later.log', 1, true, false],
          ...[1, 2, 3, 4].map((n) => [n, 'dives.log', 2, false, n !== 4]),
          [5, 'dives.log', 1, false, true],  // cut.log ends inside it: its cut copy joins it, not counted
        ];
        assert.deepEqual(rows.map((row) => [row.number, row.logbook, row.copies, row.cut, row.profile]), expected);
        const starts = rows.map((row) => row.start);
        assert.deepEqual(starts, [...starts].sort());
        assert.equal(rows[0].held, 'in 2 logbooks early.log, dive\u00a01; later.log, dive\u00a01');
        assert.equal(rows[6].held, 'later.log, dive\u00a07');
        assert.equal(rows[9].held, 'later.log, dive\u00a010');
        assert.equal(rows[14].held, 'in 2 logbooks dives.log, dive\u00a05; one copy cut (cut.log)');
        assert.equal(rows[9].note, 'later.log ends inside this dive: it is in no document.');
        const written = rows.filter((row) => row.profile);
        for (const row of written) {
          assert.deepEqual(row.cells, expectedCells(own[row.logbook].get(row.number)), `${row.logbook} ${row.number}`);
        }
        // The document of all dives: each dive with a profile once, in the list's order, numbered from 1.
        const link = await page.$eval('a[data-download-all]', (a) => ({name: a.getAttribute('download'), href: a.href}));
        assert.equal(link.name, 'dives-all.udc');
        const all = readDocument(await fetchBytes(page, link.href));
        assert.deepEqual([...all.keys()], written.map((_, at) => at + 1));
        // Each row is numbered as the document of all dives numbers it; a row in no document has no number.
        assert.deepEqual(rows.map((row) => [row.documentNumber, row.shownNumber]), rows.map((row) => {
          const number = row.profile ? written.indexOf(row) + 1 : null;
          return [number, number === null ? '–' : String(number)];
        }));
        // The summary of the distinct dives, from the document of all dives and the rows without profile.
        const dives = [...all.values()];
        const depths = dives.map((dive) => Math.max(...dive.samples.map((sample) => sample.depth)));
        const deepest = depths.indexOf(Math.max(...depths));
        const summary = await page.$eval('[data-summary]', (part) => ({...part.dataset, text: part.textContent}));
        assert.deepEqual(summary, {summary: '', dives: String(rows.length),
          minutes: String(Math.round(dives.reduce((sum, dive) => sum + (dive.samples.length - 1) * 20, 0) / 60)),
          deepest: depths[deepest].toFixed(1), first: rows[0].start.slice(0, 10), last: rows.at(-1).start.slice(0, 10),
          text: `${rows.length} dives, ${Math.floor(summary.minutes / 60)}:${String(summary.minutes % 60).padStart(2, '0')}\u00a0h ` +
            `under water; deepest ${depths[deepest].toFixed(1)}\u00a0m (no.\u00a0${deepest + 1}); ` +
            `${rows[0].start.slice(0, 10)} to ${rows.at(-1).start.slice(0, 10)}. List as a spreadsheet: dives-all.csv`});
        assert.match(await page.$eval('.all-dives', (part) => part.textContent),
            new RegExp(` ${written.length} distinct dives with a profile, each once\\.$`));
        assert.deepEqual([...all.values()].map((dive) => expectedCells(dive)), written.map((row) => row.cells));
        assert.equal(await page.$eval('#status', (status) => status.textContent),
            '4 logbooks: 2 converted whole, 2 end early (the complete dives can be saved).');
        for (const name of names) {
          assert.equal((await readSection(page, name)).consoleFolded, true, name);
        }
        assert.equal(await page.$eval('#transcript', (pre) => pre.closest('section').dataset.logbook), 'dives.log');
        assert.equal(await page.$eval('#download', (a) => a.closest('section').dataset.logbook), 'dives.log');
      });

  pageTest('every document offered has a name of its own; the document of all dives names its own name',
      async ({page}) => {
        await chooseAndConvert(page, 'dives-all.log', 'dives.log', 'dives.txt', 'Dives.log');
        const offered = await page.$$eval('a[download]', (links) => links.map((a) => [a.closest('section')
            ?.dataset.logbook ?? 'all', a.getAttribute('download'), a.href]));
        // Dives.udc clashes with dives.udc in a download folder that ignores case, and dives-2.udc is taken;
        // the list as a spreadsheet goes by the name of the document of all dives.
        assert.deepEqual(offered.map(([logbook, name]) => [logbook, name]), [['all', 'dives-all-2.udc'],
          ['all', 'dives-all-2.csv'], ['dives-all.log', 'dives-all.udc'], ['dives.log', 'dives.udc'],
          ['dives.txt', 'dives-2.udc'], ['Dives.log', 'Dives-3.udc']]);
        for (const [logbook, name, href] of offered.slice(2)) {
          assert.equal(withoutDateLine(await fetchBytes(page, href)),
              withoutDateLine(runProgram(logbooks[logbook], logbook, true).document), name);
          assert.match((await readSection(page, logbook)).outcome, new RegExp(`^Done: ${name.replace('.', '\\.')} `));
        }
        const all = Buffer.from(await fetchBytes(page, offered[0][2])).toString('latin1');
        const comments = all.match(/<!-- dive \d+ out of \d+ contained in [^ ]+ -->/g);
        assert.ok(comments.length > 6);
        assert.ok(comments.every((comment) => comment.endsWith(' contained in dives-all-2.log -->')), comments[0]);
      });

  pageTest('offers the list as a spreadsheet: RFC 4180 CSV of every row, its values the list\'s, in German',
      async ({page}) => {
        await page.select('#language', 'de');
        const names = ['dives.log', 'cut.log', 'later.log', 'marks.log'];
        await chooseAndConvert(page, ...names);
        const link = await page.$eval('a[data-download-csv]', (a) => ({name: a.getAttribute('download'), href: a.href,
          inSummary: a.closest('[data-summary]') !== null}));
        assert.deepEqual([link.name, link.inSummary], ['dives-all.csv', true]);
        const bytes = await fetchBytes(page, link.href);
        assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'a UTF-8 byte-order mark');
        const [header, ...records] = readCsv(bytes.subarray(3).toString('utf8'));
        assert.deepEqual(header, ['Nr.', 'Datum', 'Zeit', 'Ort', 'Logbücher', 'Größte Tiefe (m)', 'Dauer (min)',
          'Wassertemperatur (°C)', 'Enddruck (bar)', 'Oberflächenpause (min)', 'Höhe (m)',
          'RBT-Alarme: Beginn (Dauer), m:ss', 'Aufstiegsalarme: Beginn (Dauer), m:ss',
          'Deko-Alarme: Beginn (Dauer), m:ss', 'Atemalarme: Beginn (Dauer), m:ss',
          'Arbeitsbelastung: Zeit (Marke), m:ss']);
        const rows = await readList(page);
        assert.equal(records.length, rows.length);
        // The values the list does not show, from each logbook's own document.
        const whole = {'cut.log': exampleLogbook, 'later.log': logbooks['later-whole.log']};
        const own = Object.fromEntries(names.map((name) => [name, readDocument(runProgram(
            whole[name] ?? logbooks[name], name, true).document)]));
        const clock = (seconds) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
        const minutes = (text) => text.includes(':') ?
          String(Math.round((Number(text.split(':')[0]) + Number(text.split(':')[1]) / 60) * 100) / 100) : text;
        let marked = 0;
        rows.forEach((row, at) => {
          const where = `${row.logbook}, dive ${row.number}`;
          const [number, date, time, place, held, depth, duration, temperature, pend, interval, altitude,
            ...more] = records[at];
          assert.deepEqual([number, date, time, place, held], [row.documentNumber === null ? '' :
            String(row.documentNumber), row.cells.date, row.cells.time, row.cells.place,
          row.held.replace(/^in \d+ Logbüchern /, '')], where);
          if (!row.profile) {
            assert.deepEqual([depth, duration, temperature, pend, interval, altitude, ...more], Array(11).fill(''), where);
            return;
          }
          const [hours, mins] = row.cells.interval.split(':');
          assert.deepEqual([depth, duration, temperature, pend, interval],
              [row.cells.depth, minutes(row.cells.duration), row.cells.temperature, row.cells.pend,
                row.cells.interval === 'keine' ? '' : String(Number(hours) * 60 + Number(mins))], where);
          const dive = own[row.logbook].get(row.number);
          const runs = alarmRuns(dive);
          assert.deepEqual([altitude, ...more], [String(dive.altitude),
            ...['rbt', 'ascent', 'deco', 'breath'].map((kind) => runs[kind].map((stretch) =>
              `${clock(stretch.onset * 20)} (${clock(stretch.length * 20)})`).join('; ')),
            dive.workloadMarks.map((mark) => `${clock(mark.sample * 20)} (${mark.mark})`).join('; ')], where);
          marked += dive.workloadMarks.length;
        });
        assert.ok(marked > 0, 'the logbooks hold workload marks');
        assert.ok(records.some((record) => record[3].includes(',')), 'a place with a comma');
      }, {format: 'uddf'});

  pageTest('the same file chosen twice is one logbook', async ({page}) => {
    const input = await page.$('#logbook');
    await input.uploadFile(logbooks['dives.log'], logbooks['dives.log']);
    assert.equal(await page.$eval('#logbook', (chosen) => chosen.files.length), 2);
    assert.equal(await page.$eval('#status', (status) => status.textContent), 'Chosen: dives.log');
    await page.click('#convert');
    await page.waitForSelector('[data-dive-list][data-state="listed"]');
    assert.equal((await page.$$('section[data-logbook]')).length, 1);
    assert.match(await page.$eval('#status', (status) => status.textContent), /^Done: dives\.udc /);
    assert.deepEqual((await readList(page)).map((row) => [row.number, row.copies, row.held]),
        [1, 2, 3, 4, 5].map((n) => [n, 1, `dives.log, dive\u00a0${n}`]));
  });

  pageTest('more than 65535 dives in all: says why there is no document of all dives; the rows keep their values',
      async ({page}) => {
        // 65535 dives of a single sample each, beside the example's five.
        const made = path.join(fs.mkdtempSync(path.join(work, 'logbook-')), 'full.log');
        assert.equal(spawnSync(makeLogbookPath, [made, '--dives', '65535', '--profile-length', '20',
          '--no-profile-every', '0']).status, 0);
        await (await page.$('#logbook')).uploadFile(logbooks['dives.log'], made);
        await page.click('#convert');
        await page.waitForSelector('body[data-state="converted"]', {timeout: 60000});
        // The list of 65540 dives takes its time to fill.
        await page.waitForSelector('[data-dive-list][data-state="listed"]', {timeout: 180000});
        for (const name of ['dives.log', 'full.log']) {
          assert.equal((await readSection(page, name)).state, 'done', name);
        }
        assert.equal(await page.$('a[data-download-all]'), null);
        assert.equal(await page.$eval('[data-all-dives]', (part) => part.checkVisibility() && part.textContent),
            'One document holds at most 65535 dives, but the chosen logbooks hold 65539 distinct dives with a ' +
            'profile, so there is no document of all dives. Logbooks that together hold at most 65535 such dives ' +
            'can be converted together. Each logbook\'s own document can still be saved.');
        // Every dive has its row, the rows in view their values from the converter's list.
        assert.equal(await page.$eval('[data-dive-list] table', (table) => table.getAttribute('aria-rowcount')),
            String(65540 + 1));
        const shown = await readList(page);
        assert.ok(shown.length > 10);
        // No row has a number in a document that does not exist: a dash stands in its place.
        for (const row of shown) {
          assert.deepEqual([row.note, row.cells.depth, row.cells.duration, row.documentNumber, row.shownNumber],
              [null, '0.0', '0:00', null, '–'], JSON.stringify(row));
        }
        assert.doesNotMatch(await page.$eval('[data-summary]', (summary) => summary.textContent), /no\.|null/);
        // The first dive's profile is drawn all the same, named by its logbook.
        assert.match(await page.$eval('figure.profile svg[data-profile] title', (title) => title.textContent),
            /^Depth profile of full\.log, dive\u00a01: /);
      });

  pageTest('offers exactly the converter\'s document kinds, each by its name and extension, and names its ' +
      'documents by it', async ({page}) => {
    const kinds = await page.evaluate(async () => (await createKolvenbrisander()).documentKinds());
    assert.deepEqual(await page.$$eval('#format option', (options) => options.map((option) =>
      [option.value, option.textContent, option.selected])),
    kinds.map((kind, index) => [kind.format, `${kind.name} (.${kind.extension})`, index === 0]));
    await chooseAndConvert(page, 'dives.log', 'dives-all.log');
    for (const kind of kinds) {
      // Another choice converts the logbooks shown again, at once.
      await page.select('#format', kind.format);
      await page.waitForSelector('body[data-state="converted"]');
      await page.waitForSelector('[data-dive-list][data-state="listed"]');
      assert.deepEqual(await page.$$eval('a[download]', (links) => links.map((link) => link.download).sort()),
          ['dives-all-2.csv', `dives-all-2.${kind.extension}`, `dives-all.${kind.extension}`,
            `dives.${kind.extension}`], kind.format);
    }
  }, {format: null});

  pageTest('starts with UDDF chosen, and keeps the choice the user makes', async ({page, context}) => {
    assert.equal(await page.$eval('#format', (select) => select.value), 'uddf');
    await chooseAndConvert(page, 'dives.log');
    assert.equal((await readSection(page, 'dives.log')).document.name, 'dives.uddf');
    assert.equal(await page.$eval('a[data-download-all]', (a) => a.getAttribute('download')), 'dives-all.uddf');
    await page.select('#format', 'udcf');
    const again = await context.newPage();
    await again.goto(pageUrl, {waitUntil: 'load'});
    assert.equal(await again.$eval('#format', (select) => select.value), 'udcf');
  }, {format: null});

  // The first screen after converting three logbooks, wide: the list and the profile side by side.
  for (const language of ['en', 'de']) {
  pageTest(`at 1200 x 900 the list and the chosen dive's profile stand side by side on the first screen (${language})`,
      async ({page}) => {
        await page.select('#language', language);
        await chooseAndConvert(page, 'dives.log', 'cut.log', 'later.log');
        const layout = await page.evaluate(() => {
          const box = document.querySelector('[data-dive-list]');
          const rect = (node) => node.getBoundingClientRect().toJSON();
          return {list: rect(box), picture: rect(document.querySelector('svg[data-profile]')),
            tableWidth: box.querySelector('table').scrollWidth, boxWidth: box.clientWidth,
            listScrolls: box.scrollHeight > box.clientHeight && getComputedStyle(box).overflowY === 'auto',
            pageWidth: document.scrollingElement.scrollWidth, innerWidth, innerHeight};
        });
        assert.ok(layout.list.right <= layout.picture.left, `side by side: ${JSON.stringify(layout)}`);
        assert.ok(layout.list.top < layout.innerHeight - 200 && layout.picture.bottom <= layout.innerHeight,
            `both on the first screen: ${JSON.stringify(layout)}`);
        assert.equal(layout.listScrolls, true, 'the long list scrolls in its own box');
        assert.ok(layout.tableWidth <= layout.boxWidth, `the list fits its box: ${layout.tableWidth} > ${layout.boxWidth}`);
        assert.ok(layout.pageWidth <= layout.innerWidth);
        const reading = await page.evaluate(readingLayout);
        assert.deepEqual(reading.brokenWords, [], 'words broken inside');
        assert.ok(reading.rowsInView >= 8, `dive rows in view: ${reading.rowsInView}`);
        assert.ok(reading.notes.length >= 2 && reading.notes.every((note) => note.left === reading.valueColumns.left &&
          note.right === reading.valueColumns.right), `notes across the value columns: ${JSON.stringify(reading)}`);
        // Every figure has its unit in its column's header; each alarm's stretch is m:ss.
        const units = {depth: /\(m\)$/, duration: /\(min\)$/, temperature: /\(°C\)$/, pend: /\(bar\)$/,
          interval: /\(h:mm\)$/, alarms: /m:ss\)$/};
        assert.deepEqual(Object.keys(units).map((field) => units[field].test(reading.headers[field])),
            Object.keys(units).map(() => true), JSON.stringify(reading.headers));
        const stretch = '(RBT|ascent|deco|breath|Aufstieg|Deko|Atmung)\u00a0\\d+×\u00a0\\d+:\\d\\d';
        const alarmCell = new RegExp(`^(none|keine|${stretch}(, ${stretch})*)$`);
        const alarms = (await readList(page)).map((row) => row.cells.alarms).filter((cell) => cell !== undefined);
        assert.ok(alarms.length > 10 && alarms.every((cell) => alarmCell.test(cell)), JSON.stringify(alarms));
        assert.ok(alarms.some((cell) => /deco|Deko/.test(cell) && cell.includes('17:00')), 'a stretch of 17 min');
        await saveScreenshot(page, `page-1200-${language}.png`);
      }, {format: 'uddf'});
  }

  pageTest('several logbooks: each its own outcome in plain words, one failing stops none of the others',
      async ({page}) => {
        const gone = path.join(fs.mkdtempSync(path.join(work, 'gone-')), 'gone.log');
        fs.copyFileSync(exampleLogbook, gone);
        await (await page.$('#logbook')).uploadFile(...['dives', 'cut.log', gone, 'dives.udc', 'first.log',
          'second.log', 'no-profile-cut.log', 'dives.log'].map((name) => logbooks[name] ?? name));
        fs.rmSync(gone);  // chosen, then gone before it is read
        await page.click('#convert');
        await page.waitForSelector('body[data-state="converted"]');
        // name: the expected outcome; words: the plain words; hint: the no-dot rename hint;
        // complete: the document of the complete dives offered
        const cases = [
          {name: 'dives', state: 'failed', words: /^The logbook dives\.log was not found\./, hint: true},
          {name: 'cut.log', state: 'incomplete', complete: 'cut-complete-1-4.udc',
            words: /^The logbook ends in the middle of dive 5 of 5; dives 1 to 4 are complete\. cut-complete-1-4\.udc \(\d+ bytes\) holds only/},
          {name: 'gone.log', state: 'failed', words: /^The file gone\.log cannot be opened/, file: null},
          {name: 'dives.udc', state: 'failed', words: /^The document would get the logbook's own name/},
          {name: 'first.log', state: 'failed',
            words: /^The logbook ends in the middle of dive 1 of 5; no dive is complete\. There is nothing to save\.$/},
          {name: 'second.log', state: 'incomplete', complete: 'second-complete-1-1.udc',
            words: /^The logbook ends in the middle of dive 2 of 5; dive 1 is complete\. second-complete-1-1\.udc \(\d+ bytes\) holds only/},
          {name: 'no-profile-cut.log', state: 'incomplete',
            words: /^The logbook ends in the middle of dive 2 of 4; dive 1 is complete\. None of them has a profile, so there is nothing to save\.$/},
          {name: 'dives.log', state: 'done', words: /^Done: dives\.udc \((\d+) bytes\) can be saved\. The logbook holds 5 dives, 4 of them/},
        ];
        for (const c of cases) {
          const program = runProgram(c.file === null ? null : logbooks[c.name], c.name, true);
          const section = await readSection(page, c.name);
          assert.equal(section.state, c.state, c.name);
          assert.equal(section.exitCode, String(program.exitCode), c.name);
          assert.match(section.outcome, c.words, c.name);
          assert.doesNotMatch(section.outcome, /exit|code|byte 0|ends early/i, `${c.name}: plain words`);
          assert.equal(section.renameHint, c.hint === true, `${c.name}: the rename hint`);
          assert.equal(section.transcript, programScreen(program), c.name);
          assert.equal(section.diagnostic, program.stderr.toString(), `${c.name}: the error line is marked`);
          assert.equal(section.document !== null, program.document !== null, c.name);
          assert.equal(section.complete?.name ?? null, c.complete ?? null, `${c.name}: the complete dives offered`);
          if (program.document) {
            assert.equal(Number(c.words.exec(section.outcome)[1]), program.document.length, 'the size');
          }
        }
        // The first logbook's console keeps the id; the download id goes with the first section.
        assert.equal(await page.$eval('#transcript', (pre) => pre.closest('section').dataset.logbook), 'dives');
        assert.equal(await page.$eval('#status', (status) => status.textContent),
            '8 logbooks: 1 converted whole, 2 end early (the complete dives can be saved), 5 with no document.');
        assert.match(await page.$eval('#next-step', (p) => p.textContent), /Subsurface/);
      });

  pageTest('an early end offers exactly the complete dives as a finished document of their own', async ({page}) => {
    await chooseAndConvert(page, 'cut.log');
    const section = await readSection(page, 'cut.log');
    assert.equal(section.complete.name, 'cut-complete-1-4.udc');
    assert.equal(section.document, null, 'the whole document is not offered');
    const offered = await fetchBytes(page, section.complete.href);
    const full = runProgram(exampleLogbook, 'cut.log', true).document;
    assert.equal(withoutDateLine(offered), withoutDateLine(Buffer.from(wholeDivesBefore(full, 5), 'latin1')));
    const dives = readDocument(offered);
    // The dive the logbook ends inside keeps its row, which says so.
    const rows = await readList(page);
    assert.deepEqual(rows.map((row) => [row.number, row.cut, row.profile]),
        [[1, false, true], [2, false, true], [3, false, true], [4, false, false], [5, true, false]]);
    for (const row of rows.slice(0, 4)) {
      if (row.profile) {
        assert.deepEqual(row.cells, expectedCells(dives.get(row.number)), `dive ${row.number}`);
      }
    }
    assert.equal(rows[4].note, 'cut.log ends inside this dive: it is in no document.');
    assert.equal(rows[4].start, '1996-09-21T10:30');
    assert.equal(rows[4].held, 'cut.log, dive\u00a05', 'no logbook holds it whole, so no copy of it is said to be cut');
    // A dive without profile shows the start and place its logbook holds.
    assert.deepEqual(rows[3].cells, {date: '1996-07-14', time: '14:10', place: 'Safaga, Hausriff'});
    assert.equal(await page.$eval('a[data-download-complete]', (a) => a.textContent),
        'Save the complete dives: cut-complete-1-4.udc');
  });

  pageTest('a dive cut before its start gets no row; its logbook\'s line says where it ends', async ({page}) => {
    await chooseAndConvert(page, 'dives.log', 'before-start.log');
    const rows = await readList(page);
    assert.deepEqual(rows.map((row) => [row.number, row.logbook, row.copies, row.cut]),
        [1, 2, 3, 4, 5].map((n) => [n, 'dives.log', n === 1 ? 2 : 1, false]));
    assert.ok(rows.every((row) => !/ends inside this dive/.test(row.note ?? '')), JSON.stringify(rows));
    assert.match((await readSection(page, 'before-start.log')).outcome,
        /^The logbook ends in the middle of dive 2 of 5; dive 1 is complete\./);
  });

  // The document leaves the converter in blocks as it is written; those of the
  // dive the logbook ends inside are not part of the complete dives' document.
  pageTest('offers the complete dives also where the dive the logbook ends inside fills blocks of its own',
      async ({page}) => {
        await chooseAndConvert(page, 'long-cut.log');
        const section = await readSection(page, 'long-cut.log');
        assert.equal(section.state, 'incomplete');
        assert.equal(section.complete?.name, 'long-cut-complete-1-1.udc');
        const full = runProgram(logbooks['long-whole.log'], 'long-cut.log', true).document;
        const expected = Buffer.from(wholeDivesBefore(full, 2), 'latin1');
        assert.ok(full.length - expected.length > 256 * 1024, 'the second dive\'s text is over 256 KiB');
        assert.equal(withoutDateLine(await fetchBytes(page, section.complete.href)), withoutDateLine(expected));
      });

  pageTest('shows the profile of the first dive with a profile in the list without a click', async ({page}) => {
    // no-profile-then-profile.log starts with a dive without profile.
    for (const names of [['dives.log', 'marks.log'], ['no-profile-then-profile.log']]) {
      await chooseAndConvert(page, ...names);
      const first = (await readList(page)).find((row) => row.profile);
      await page.waitForSelector('[data-profile]', {timeout: 5000}).catch(() => {});  // none shown: the check below tells
      assert.deepEqual(await page.$$eval('svg[data-profile]', (pictures) => pictures.map((svg) =>
        [Number(svg.dataset.profile), svg.dataset.logbook])), [[first.number, first.logbook]], names.join(', '));
      assert.ok(first.number > 1 || names.length > 1, 'a first dive without profile is passed over');
      // Its caption names number, date, time, place, and logbook with the number there.
      assert.equal(await page.$eval('figure.profile .profile-title', (title) => title.textContent),
          `Dive ${first.documentNumber}, ${first.cells.date} ${first.cells.time}` +
          `${first.cells.place ? `, ${first.cells.place}` : ''} (${first.logbook}, dive\u00a0${first.number})`);
    }
  });

  pageTest('the next step is shown, and seen, exactly while a document is offered', async ({page}) => {
    // logbooks: converted together; offered: whether one of them offers a document
    const cases = [
      {logbooks: ['dives.log'], offered: true},
      {logbooks: ['first.log', 'dives'], offered: false},
      {logbooks: ['cut.log'], offered: true},  // only the complete dives
    ];
    for (const c of cases) {
      await chooseAndConvert(page, ...c.logbooks);
      const seen = await page.$eval('#next-step', (step) => step.checkVisibility() ? step.innerText.trim() : '');
      if (c.offered) {
        assert.match(seen, /^Next step: .*Subsurface/, c.logbooks.join(', '));
      } else {
        assert.equal(seen, '', c.logbooks.join(', '));
      }
    }
  });

  pageTest('several alarms going off at one sample stand one apart from the other in the profile', async ({page}) => {
    await chooseAndConvert(page, 'stacked.log');
    const samples = readDocument(runProgram(logbooks['stacked.log'], 'stacked.log', true).document).get(1).samples;
    await page.click('[data-dive-list] [data-dive="1"] td');
    // Found and measured in one step: the picture may be drawn anew after the click.
    const picture = 'svg[data-profile="1"]';
    await page.waitForSelector(picture);
    const marks = await page.evaluate((selector) => [...document.querySelector(selector).querySelectorAll('[data-alarm]')]
        .map((mark) => {
          const box = mark.getBoundingClientRect();
          return {kind: mark.dataset.alarm, left: box.left, right: box.right, top: box.top, bottom: box.bottom,
            // The sample's time, where the mark is placed.
            middle: Number(/translate\(([-\d.]+)/.exec(mark.getAttribute('transform'))[1])};
        }), picture);
    // The marks of one sample stand at its time.
    marks.sort((a, b) => a.middle - b.middle || a.top - b.top);
    const atSample = [];
    for (const mark of marks) {
      const last = atSample.at(-1);
      if (last && mark.middle === last[0].middle) {
        last.push(mark);
      } else {
        atSample.push([mark]);
      }
    }
    // One mark at each onset: the kinds whose run starts at the sample.
    const runs = alarmRuns({samples});
    const onsets = samples.map((_, index) => Object.keys(runs).filter((kind) =>
      runs[kind].some((run) => run.onset === index)).sort()).filter((kinds) => kinds.length > 0);
    assert.deepEqual(atSample.map((group) => group.map((mark) => mark.kind).sort()), onsets);
    assert.ok(onsets.some((kinds) => kinds.length > 1), 'several onsets at one sample');
    const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
        Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
    for (const [at, group] of atSample.entries()) {
      for (const [i, mark] of group.entries()) {
        for (const other of group.slice(i + 1)) {
          assert.ok(!overlap(mark, other), `marks ${mark.kind} and ${other.kind} of the ${at + 1}. sample with alarms ` +
              `overlap: ${JSON.stringify([mark, other])}`);
        }
      }
    }
  });

  pageTest('converts in German and offers the Linux program\'s document', async ({page, downloads}) => {
    assert.equal(await page.$eval('#language', (select) => select.value), 'de', 'the browser\'s language');
    assert.equal(await page.$eval('#convert', (button) => button.textContent), 'Umwandeln');
    await chooseAndConvert(page, 'dives.log');
    const program = runProgram(exampleLogbook, 'dives.log', false);
    const section = await readSection(page, 'dives.log');
    assert.equal(section.transcript, programScreen(program));
    assert.match(section.outcome, /^Fertig: dives\.udc \(\d+ Bytes\) kann gespeichert werden\./);
    const saved = await download(page, downloads, 'dives.udc');
    assert.equal(withoutDateLine(saved), withoutDateLine(program.document));
  }, {language: 'de'});

  pageTest('a browser preferring another language than German gets the English page', async ({page}) => {
    assert.match(await page.evaluate(() => navigator.languages[0]), /^fr/, 'the browser prefers French');
    assert.equal(await page.$eval('#language', (select) => select.value), 'en');
    assert.equal(await page.$eval('html', (html) => html.lang), 'en');
    assert.equal(await page.$eval('#convert', (button) => button.textContent), 'Convert');
    await chooseAndConvert(page, 'dives.log');
    const section = await readSection(page, 'dives.log');
    assert.equal(section.transcript, programScreen(runProgram(exampleLogbook, 'dives.log', true)));
    assert.match(section.outcome, /^Done: dives\.udc/);
  }, {language: 'fr-FR'});

  pageTest('choosing another language after a conversion renews every text, the consoles included',
      async ({page}) => {
        assert.equal(await page.$eval('#language', (select) => select.value), 'en', 'the browser\'s language');
        await chooseAndConvert(page, 'dives.log', 'cut.log');
        await page.select('#language', 'de');
        await page.waitForFunction(() => document.body.dataset.state === 'converted' &&
            document.querySelector('section pre')?.textContent.includes('Logbuch-Dateiname'));
        assert.equal(await page.$eval('html', (html) => html.lang), 'de');
        for (const name of ['dives.log', 'cut.log']) {
          const section = await readSection(page, name);
          assert.equal(section.transcript, programScreen(runProgram(logbooks[name], name, false)), name);
        }
        const words = await page.evaluate(() => document.querySelector('main').innerText);
        assert.match(words, /Fertig: dives\.udc/);
        assert.match(words, /Das Logbuch endet mitten in Tauchgang 5 von 5/);
        assert.match(words, /Tiefe \(m\)/);
        assert.match(words, /Deko-Alarm/);
        for (const english of ['Done', 'Save', 'Dives', 'Console', 'Depth', 'ascent alarm', 'none', 'Converts']) {
          assert.ok(!words.includes(english), `"${english}" left in English`);
        }
      });

  pageTest('a phone: nothing cut off, no sideways scrolling, the console and the list scroll in their boxes',
      async ({page}) => {
        await chooseAndConvert(page, 'dives.log', 'cut.log', 'later.log');
        // The first screen once the documents are offered: the document of all dives and a dive.
        const firstScreen = await page.evaluate(() => {
          const inView = (node) => {
            const rect = node.getBoundingClientRect();
            return rect.top >= 0 && rect.bottom <= innerHeight;
          };
          return {firstRow: inView(document.querySelector('[data-dive-list] tbody tr')),
            allDives: inView(document.querySelector('a[data-download-all]'))};
        });
        assert.deepEqual(firstScreen, {firstRow: true, allDives: true});
        await saveScreenshot(page, 'page-390.png');
        // Each dive shows number, date, place, greatest depth and duration; the chosen one the rest below its profile.
        const shown = await page.$$eval('[data-dive-list] [data-dive]:not([data-profile])', (rows) => rows.map((row) =>
          ['button', ...['date', 'place', 'depth', 'duration'].map((field) => `[data-field="${field}"]`)]
              .every((selector) => row.querySelector(selector).checkVisibility())));
        assert.ok(shown.length > 10 && shown.every(Boolean), JSON.stringify(shown));
        const notes = await page.$eval('figure.profile .dive-notes', (list) => list.checkVisibility() && list.innerText);
        for (const field of ['Time', 'Water', 'End pressure', 'Interval', 'Alarms']) {
          assert.ok(notes && notes.includes(field), `the chosen dive's ${field}: ${notes}`);
        }
        const layout = await page.evaluate(() => {
          for (const folded of document.querySelectorAll('details')) {
            folded.open = true;
          }
          const boxes = [...document.querySelectorAll('main *')].filter((node) => node.getClientRects().length > 0 &&
              !node.closest('.list-box, pre'));
          const outside = boxes.filter((node) => {
            const box = node.getBoundingClientRect();
            return box.left < -0.5 || box.right > innerWidth + 0.5;
          }).map((node) => node.tagName + (node.id ? `#${node.id}` : ''));
          const transcript = document.getElementById('transcript');
          const list = document.querySelector('[data-dive-list]');
          return {scrollWidth: document.scrollingElement.scrollWidth, innerWidth, outside,
            listFits: list.querySelector('table').scrollWidth <= list.clientWidth,
            consoleScrolls: transcript.scrollWidth > transcript.clientWidth &&
              getComputedStyle(transcript).overflowX === 'auto'};
        });
        assert.ok(layout.scrollWidth <= layout.innerWidth, `scrollWidth ${layout.scrollWidth} > ${layout.innerWidth}`);
        assert.deepEqual(layout.outside, []);
        assert.equal(layout.listFits, true, 'the list needs no sideways scrolling either');
        assert.equal(layout.consoleScrolls, true);
      }, {viewport: {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1}, format: 'uddf'});

  pageTest('a phone: a place of one long word does not make the page scroll sideways', async ({page}) => {
    await chooseAndConvert(page, 'long-places.log');
    const layout = await page.evaluate(() => ({scrollWidth: document.scrollingElement.scrollWidth, innerWidth,
      notes: document.querySelector('figure.profile .dive-notes').innerText.replace(/\s/g, ''),
      place: document.querySelector('[data-dive-list] tr.chosen [data-field="place"]').textContent}));
    assert.ok(layout.scrollWidth <= layout.innerWidth, `scrollWidth ${layout.scrollWidth} > ${layout.innerWidth}`);
    assert.ok(layout.place.length > 500 && layout.notes.includes(layout.place.replace(/\s/g, '')),
        'the chosen dive\'s notes show its whole place');
  }, {viewport: {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1}, format: 'uddf'});

  pageTest('has no serious or critical accessibility finding (axe-core), wide and on a phone', async ({page}) => {
    await chooseAndConvert(page, 'dives.log', 'cut.log', 'dives');
    await page.addScriptTag({path: path.join(sourceDir, 'node_modules/axe-core/axe.min.js')});
    for (const width of [1200, 390]) {
      await page.setViewport({width, height: 844});
      const findings = await page.evaluate(async () => (await window.axe.run(document, {preload: false})).violations
          .filter((finding) => ['serious', 'critical'].includes(finding.impact))
          .map((finding) => `${finding.id}: ${finding.nodes.map((node) => node.target.join(' ')).join(', ')}`));
      assert.deepEqual(findings, [], `at ${width} px`);
    }
  });

  pageTest('offers kolvenbrisander-uddf\'s document when UDDF is chosen', async ({page, downloads}) => {
    await page.select('#format', 'uddf');
    await chooseAndConvert(page, 'dives.log', 'cut.log');
    const program = runProgram(exampleLogbook, 'dives.log', true, uddfProgramPath);
    const section = await readSection(page, 'dives.log');
    assert.equal(section.transcript, programScreen(program));
    assert.equal(section.document.name, 'dives.uddf');
    // The list and the picture show what the UDCF document has; the cut copy of dive 5 joins it.
    const dives = readDocument(runProgram(exampleLogbook, 'dives.log', true).document);
    const rows = await readList(page);
    assert.deepEqual(rows.map((row) => [row.number, row.logbook, row.copies, row.cut]),
        [1, 2, 3, 4, 5].map((n) => [n, 'dives.log', n < 5 ? 2 : 1, false]));
    assert.match(rows[4].held, /one copy cut \(cut\.log\)/);
    for (const row of rows) {
      const dive = dives.get(row.number);
      if (dive) {
        assert.deepEqual(row.cells, expectedCells(dive), `dive ${row.number}`);
      }
    }
    await page.click('[data-dive-list] [data-dive="3"] td');
    await page.waitForSelector('svg[data-profile="3"]');
    const picture = await readPicture(page);
    assert.deepEqual([picture.samples, picture.marks], [dives.get(3).samples.length, onsetMarks(dives.get(3))]);
    // An early end offers the complete dives as UDDF too, with the sites they link to, and shows them.
    const cut = await readSection(page, 'cut.log');
    assert.equal(cut.state, 'incomplete');
    assert.equal(cut.complete.name, 'cut-complete-1-4.uddf');
    assert.match(cut.outcome, /dives 1 to 4 are complete\. cut-complete-1-4\.uddf \(\d+ bytes\) holds only/);
    const offered = await fetchBytes(page, cut.complete.href);
    assert.equal(withoutGeneratorTime(offered),
        withoutGeneratorTime(Buffer.from(uddfWholeDivesBefore(program.document, 5), 'latin1')));
    const saved = await download(page, downloads, 'dives.uddf');
    assert.equal(withoutGeneratorTime(saved), withoutGeneratorTime(program.document));
  });

  pageTest('Convert and choosing start nothing during a conversion; a download no longer shown is released',
      async ({page}) => {
        await (await page.$('#logbook')).uploadFile(logbooks['dives.log'], logbooks['cut.log']);
        await page.evaluate(() => {
          const button = document.getElementById('convert');
          button.click();
          button.click();
          button.click();
          // Nor do files dropped meanwhile.
          const transfer = new DataTransfer();
          transfer.items.add(new File([new Uint8Array(8)], 'dropped.log'));
          document.querySelector('h1').dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true,
            cancelable: true}));
        });
        assert.deepEqual(await page.evaluate(() => [document.getElementById('convert').disabled,
          document.getElementById('logbook').disabled]), [true, true]);
        await page.waitForSelector('body[data-state="converted"]');
        assert.deepEqual(await page.$eval('#logbook', (input) => [...input.files].map((file) => file.name)),
            ['dives.log', 'cut.log'], 'the files chosen before the conversion stay chosen');
        const held = () => page.evaluate(() => [...window.heldUrls].sort());
        const shown = () => page.$$eval('a[href^="blob:"]', (links) => links.map((a) => a.href).sort());
        assert.equal((await page.$$('section[data-logbook]')).length, 2);
        await page.waitForSelector('[data-dive-list][data-state="listed"]');
        assert.equal((await shown()).length, 4, 'both documents, the one of all dives and the list as a spreadsheet');
        assert.deepEqual(await held(), await shown());

        const old = await shown();
        await (await page.$('#logbook')).uploadFile(logbooks['first.log']);
        assert.equal(await page.$('#download'), null, 'the old download is withdrawn on choosing anew');
        assert.deepEqual(await held(), []);
        for (const url of old) {
          assert.equal(await page.evaluate((href) => fetch(href).then(() => 'fetched', () => 'released'), url), 'released');
        }
      });

  pageTest('Convert and the file choice are usable again as soon as the documents are offered, while the list fills',
      async ({page}) => {
        await (await page.$('#logbook')).uploadFile(logbooks['many.log']);
        await page.click('#convert');
        await page.waitForSelector('body[data-state="converted"]');
        const [listState, ...disabled] = await page.evaluate(() => [document.querySelector('[data-dive-list]')?.dataset.state,
          document.getElementById('convert').disabled, document.getElementById('logbook').disabled]);
        assert.ok(['listing', 'listed'].includes(listState), listState);
        assert.deepEqual(disabled, [false, false]);
        // Converting again meanwhile starts afresh: one list, of every dive once.
        await page.click('#convert');
        await page.waitForSelector('[data-dive-list][data-state="listed"]', {timeout: 60000});
        assert.equal((await page.$$('[data-dive-list]')).length, 1);
        assert.equal(await page.$eval('[data-dive-list] table', (table) => table.getAttribute('aria-rowcount')), '3001');
      });

  for (const logbook of ['many.log', 'mixed.log']) {
  pageTest(`a list of over 1000 dives holds the rows in view; scrolling and the keyboard reach every dive (${logbook})`,
      async ({page}) => {
        await chooseAndConvert(page, logbook);
        const dives = readDocument(runProgram(logbooks[logbook], logbook, true).document);
        // The rows made, by their place in the list, and whether they fill the list's box from top to bottom.
        const made = () => page.$eval('[data-dive-list]', (box) => {
          const rows = [...box.querySelectorAll('tr[data-dive]')];
          const view = box.getBoundingClientRect();
          const head = box.querySelector('thead th').getBoundingClientRect();  // the heading stays at the top
          return {indexes: rows.map((row) => Number(row.getAttribute('aria-rowindex'))),
            filled: rows.length > 0 && rows[0].getBoundingClientRect().top <= head.bottom + 1 &&
              rows.at(-1).getBoundingClientRect().bottom >= view.top + box.clientTop + box.clientHeight - 1,
            chosen: box.querySelector('tr.chosen')?.getAttribute('aria-rowindex') ?? null};
        });
        const consecutive = (indexes) => indexes.every((index, at) => at === 0 || index === indexes[at - 1] + 1);
        const check = async (where) => {
          const rows = await readList(page);
          assert.ok(rows.length > 10 && rows.length < 1000, `${where}: ${rows.length} rows made`);
          for (const row of rows.filter((row) => row.profile)) {
            assert.deepEqual(row.cells, expectedCells(dives.get(row.number)), `${where}: dive ${row.number}`);
          }
          const shown = await made();
          assert.ok(consecutive(shown.indexes) && shown.filled, `${where}: ${JSON.stringify(shown)}`);
          return shown;
        };
        assert.equal(await page.$eval('[data-dive-list] table', (table) => table.getAttribute('aria-rowcount')), '3001');
        assert.equal((await check('at the top')).indexes[0], 2);

        // Scrolled to the middle and to the end, the rows there are made.
        for (const [where, part] of [['in the middle', 0.5], ['at the end', 1]]) {
          await page.$eval('[data-dive-list]', (box, part) => {
            box.scrollTop = part * (box.scrollHeight - box.clientHeight);
          }, part);
          await page.waitForFunction((part) => {
            const rows = document.querySelectorAll('[data-dive-list] tr[data-dive]');
            const last = Number(rows[rows.length - 1].getAttribute('aria-rowindex'));
            return part === 1 ? last === 3001 : last > 1200 && last < 2900;
          }, {}, part);
          await check(where);
          if (part === 1) {
            // The box scrolled to its end shows the last dive, once the rows there are made.
            const end = await page.$eval('[data-dive-list]', (box) => new Promise((resolve) =>
              requestAnimationFrame(() => requestAnimationFrame(() => resolve({
                row: box.querySelector('tr[aria-rowindex="3001"]')?.getBoundingClientRect().bottom,
                box: box.getBoundingClientRect().top + box.clientTop + box.clientHeight})))));
            assert.ok(Math.abs(end.row - end.box) <= 1, `the last dive at the box's end: ${JSON.stringify(end)}`);
          }
          // Tab from the spreadsheet's link, just above the list, reaches a dive in view: the view stays where it was.
          const firstInView = () => page.$eval('[data-dive-list]', (box) => new Promise((resolve) =>
            requestAnimationFrame(() => requestAnimationFrame(() => {
              const top = box.querySelector('thead th').getBoundingClientRect().bottom;
              const bottom = Math.min(box.getBoundingClientRect().bottom, innerHeight);
              const row = [...box.querySelectorAll('tr[data-dive]')].find((tr) => tr.getBoundingClientRect().bottom > top);
              const focused = document.activeElement.closest('tr[data-dive]')?.getBoundingClientRect();
              resolve({first: row?.getAttribute('aria-rowindex'),
                focusedInView: Boolean(focused && focused.bottom > top && focused.top < bottom)});
            }))));
          await page.focus('a[data-download-csv]');
          const viewed = await firstInView();
          await page.keyboard.press('Tab');
          assert.deepEqual(await firstInView(), {first: viewed.first, focusedInView: true}, `${where}: Tab into the list`);
        }

        // End, Up, Page Up and Home from the keyboard: each dive reached is chosen and drawn.
        await page.$eval('[data-dive-list]', (box) => {
          box.scrollTop = 0;
        });
        await page.waitForFunction(() => document.querySelector('[data-dive-list] tr[data-dive]')
            ?.getAttribute('aria-rowindex') === '2');
        await page.focus('[data-dive-list] tr[data-dive] button');
        let before = 3001;
        for (const [key, index] of [['End', 3001], ['ArrowUp', 3000], ['PageUp', null], ['Home', 2], ['ArrowDown', 3]]) {
          await page.keyboard.press(key);
          const shown = await made();
          if (index !== null) {
            assert.equal(shown.chosen, String(index), key);
          } else {
            assert.ok(Number(shown.chosen) < before - 1, `${key}: a box of dives up, ${shown.chosen}`);
          }
          before = Number(shown.chosen);
          const focused = await page.evaluate(() => document.activeElement.closest('tr')?.getAttribute('aria-rowindex'));
          assert.equal(focused, shown.chosen, `${key}: the chosen dive's button has the focus`);
          // Once the list has made the rows for where it scrolled to, the dive reached is on the screen.
          const seen = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              const box = document.querySelector('[data-dive-list]');
              const row = box.querySelector('tr.chosen')?.getBoundingClientRect();
              const top = box.querySelector('thead th').getBoundingClientRect().bottom;
              const bottom = Math.min(box.getBoundingClientRect().bottom, innerHeight);
              resolve({row: row && [row.top, row.bottom], view: [top, bottom]});
            }))));
          assert.ok(seen.row && seen.row[0] >= seen.view[0] - 1 && seen.row[1] <= seen.view[1] + 1,
              `${key}: the dive reached is in view: ${JSON.stringify(seen)}`);
          const row = await page.$eval(`[data-dive-list] tr[aria-rowindex="${shown.chosen}"]`, (tr) =>
            ({number: tr.dataset.dive, profile: tr.dataset.profile !== 'none'}));
          if (row.profile) {
            await page.waitForSelector(`svg[data-profile="${row.number}"]`);
          }
        }

        await page.addScriptTag({path: path.join(sourceDir, 'node_modules/axe-core/axe.min.js')});
        const findings = await page.evaluate(async () => (await window.axe.run(document, {preload: false})).violations
            .filter((finding) => ['serious', 'critical'].includes(finding.impact)).map((finding) => finding.id));
        assert.deepEqual(findings, []);
      });
  }

  // The module the page loads, kept as window.conversionModule for its malloc
  // and its calls.
  const keepModule = () => {
    let create;
    Object.defineProperty(window, 'createKolvenbrisander', {configurable: true,
      set: (made) => {
        create = made;
      },
      get: () => create && ((...args) => create(...args).then((module) => {
        window.conversionModule = module;
        return module;
      }))});
  };

  // The two ways in which the browser refuses memory: for the copy of a document
  // block out of the converter's memory (the converter's full medium, 101), or
  // for the converter itself, whose WebAssembly memory cannot grow (12).
  const refusals = [
    {what: 'for the document', exitCode: '101', diagnostic: /Cannot allocate memory/,
      refuse: () => {
        // Every copy of a block out of the converter's memory fails as a full memory does.
        Uint8Array.prototype.slice = () => {
          throw new RangeError('Array buffer allocation failed');
        };
      }},
    {what: 'to the converter', exitCode: '12', diagnostic: /out of memory/, beforeLoad: keepModule,
      refuse: () => {
        // The memory grows no more, and all of it but 16 KiB is taken: enough
        // to start a conversion, too little for the converter's buffers.
        const module = window.conversionModule;
        WebAssembly.Memory.prototype.grow = () => {
          throw new RangeError('WebAssembly.Memory.grow(): Maximum memory size exceeded');
        };
        const spare = module._malloc(16 * 1024);
        for (let size = 1 << 24; size >= 8; size >>= 1) {
          while (module._malloc(size) !== 0) {
            // taken
          }
        }
        module._free(spare);
      }},
  ];
  for (const {what, exitCode, diagnostic, refuse, beforeLoad} of refusals) {
  pageTest(`where the browser refuses the memory ${what}, the page says so in plain words`,
      async ({page}) => {
        await page.evaluate(refuse);
        await chooseAndConvert(page, 'dives.log');
        const section = await readSection(page, 'dives.log');
        assert.equal(section.exitCode, exitCode);
        assert.equal(section.state, 'failed');
        assert.equal(section.document, null);
        assert.match(section.outcome, /^The browser did not give this page enough memory for dives\.log\./);
        assert.match(section.diagnostic, diagnostic);
      }, {beforeLoad});
  }

  // The document of all dives fails where each logbook's own did not: the
  // failure is put into the page just before the logbooks are converted
  // together (`before`) or just after (for the browser's hold on the document).
  // refuse: gives the failure's function; words: what the page says where
  // the document's link would be.
  const allDivesFailures = [
    {what: 'refuses the memory for a block of it', when: 'before', refuse: () => refusals[0].refuse,
      words: /^The browser did not give this page enough memory for the document of all dives \(dives-all\.udc\)\. /},
    {what: 'refuses the memory to the converter', when: 'before', refuse: () => refusals[1].refuse, rows: 0,
      words: /^The browser did not give this page enough memory for the document of all dives \(dives-all\.udc\) or for the list of their dives\. /},
    {what: 'does not hold it whole', when: 'after', refuse: () => browserFailures.holdsNothing,
      words: /^The browser could not keep the document of all dives, dives-all\.udc \((\d+) bytes\), whole, so the page does not offer it for saving\. The browser holds 0 of its \1 bytes\. /},
  ];
  for (const c of allDivesFailures) {
    pageTest(`where the browser ${c.what}, the document of all dives is said to fail, with advice that can work`,
        async ({page}) => {
          await page.evaluate(`(() => {
            const module = window.conversionModule;
            const combine = module.combineLogbooks.bind(module);
            module.combineLogbooks = (request) => {
              ${c.when === 'before' ? `(${c.refuse()})();` : ''}
              const result = combine(request);
              ${c.when === 'after' ? `(${c.refuse()})();` : ''}
              return result;
            };
          })()`);
          await chooseAndConvert(page, 'dives.log', 'early.log');
          for (const name of ['dives.log', 'early.log']) {
            assert.equal((await readSection(page, name)).state, 'done', name);
          }
          assert.equal(await page.$('a[data-download-all]'), null);
          const words = await page.$eval('[data-all-dives]', (part) => part.checkVisibility() && part.textContent);
          assert.match(words, c.words);
          assert.match(words, / Close other tabs and convert again, convert fewer logbooks at once, or use another browser\. Each logbook's own document can still be saved\.$/);
          assert.doesNotMatch(words, /kolvenbrisander/);
          // The rows keep the list's values; none says that a read failed.
          const rows = await readList(page);
          assert.equal(rows.length, c.rows ?? 5 + 6);
          if (rows.length === 0) {
            return;
          }
          assert.deepEqual(rows.filter((row) => row.note !== null).map((row) => [row.logbook, row.number, row.note]),
              [['dives.log', 4, 'No profile data: this dive is in no document.']]);
          // Without the document of all dives no row has a number in it.
          assert.deepEqual(rows.filter((row) => row.documentNumber !== null || row.shownNumber !== '–'), []);
          assert.doesNotMatch(await page.$eval('[data-summary]', (summary) => summary.textContent), /no\.|null/);
        }, {beforeLoad: keepModule});
  }

  pageTest('takes files dropped anywhere on the page; dragover and drop are taken from the browser', async ({page}) => {
    const bytes = [...fs.readFileSync(exampleLogbook)];
    const prevented = await page.$eval('h1', (target, bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'dives.log'));
      transfer.items.add(new File([new Uint8Array(bytes)], 'again.log'));
      const send = (type) => {
        const event = new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true});
        target.dispatchEvent(event);
        return event.defaultPrevented;
      };
      return {dragenter: send('dragenter'), dragover: send('dragover'), drop: send('drop')};
    }, bytes);
    assert.deepEqual(prevented, {dragenter: true, dragover: true, drop: true});
    assert.deepEqual(await page.$eval('#logbook', (input) => [...input.files].map((file) => file.name)),
        ['dives.log', 'again.log']);
    await page.click('#convert');
    await page.waitForSelector('body[data-state="converted"]');
    const program = runProgram(exampleLogbook, 'dives.log', true);
    for (const name of ['dives.log', 'again.log']) {
      assert.equal((await readSection(page, name)).state, 'done');
    }
    assert.equal((await readSection(page, 'dives.log')).transcript, programScreen(program));
  });

  pageTest('the drop highlight follows the pointer over nested elements', async ({page}) => {
    const steps = await page.evaluate(() => {
      const send = (type, target) => target.dispatchEvent(new DragEvent(type, {bubbles: true, cancelable: true,
        dataTransfer: new DataTransfer()}));
      const lit = () => document.body.classList.contains('dropping');
      const outer = document.querySelector('main');
      const inner = document.querySelector('h1');
      const seen = [];
      send('dragenter', outer);
      seen.push(lit());
      send('dragenter', inner);  // the pointer moves onto a child: enter comes before the parent's leave
      send('dragleave', outer);
      seen.push(lit());
      send('dragleave', inner);  // and off the page
      seen.push(lit());
      send('dragenter', outer);
      send('drop', outer);
      seen.push(lit());
      return seen;
    });
    assert.deepEqual(steps, [true, true, false, false]);
  });

  pageTest('works from the keyboard alone: converting, saving and choosing a dive', async ({page}) => {
    await (await page.$('#logbook')).uploadFile(logbooks['dives.log']);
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
    await page.focus('tr[data-dive="1"] button');
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('svg[data-profile="2"]');
    await page.focus('tr[data-dive="5"] button');
    await page.keyboard.press('Enter');
    await page.waitForSelector('svg[data-profile="5"]');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.$eval('tr[data-dive="4"]', (row) => row.classList.contains('chosen')), true);
    assert.match(await page.$eval('figure.profile', (figure) => figure.textContent), /No profile data/);
  });

  pageTest('stays readable at 200% zoom', async ({page}) => {
    await chooseAndConvert(page, 'dives.log');
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
  }, {viewport: {width: 640, height: 400, deviceScaleFactor: 2}});

  pageTest('served by a static web server, converts as from disk', async ({page}) => {
    assert.match(page.url(), /^http:/);
    await chooseAndConvert(page, 'dives.log');
    assert.equal((await readSection(page, 'dives.log')).document.name, 'dives.udc');
    await saveScreenshot(page, 'page-1200.png');
  }, {url: () => serverUrl, viewport: {width: 1200, height: 1150}});
});

// The browser's ways of failing a document it accepted, put into the page
// before it converts (puppeteer runs them in the page). Files stay readable:
// they are the logbooks.
const browserFailures = {
  // Every read of a Blob fails, as in Chromium once a Blob is broken
  // (ERR_BLOB_OUT_OF_MEMORY, ERR_BLOB_REFERENCED_BLOB_BROKEN).
  readsRefused: () => {
    for (const name of ['arrayBuffer', 'text', 'bytes', 'stream']) {
      const read = Blob.prototype[name];
      if (read) {
        Blob.prototype[name] = function (...args) {
          if (this instanceof File) {
            return read.apply(this, args);
          }
          return Promise.reject(new DOMException('The requested file could not be read.', 'NotReadableError'));
        };
      }
    }
  },
  // A Blob that holds none of the bytes it was given, as a download of 0 bytes.
  holdsNothing: () => {
    const size = Object.getOwnPropertyDescriptor(Blob.prototype, 'size').get;
    Object.defineProperty(Blob.prototype, 'size', {get() {
      return this instanceof File ? size.call(this) : 0;
    }});
  },
  // The bytes read back as an array are zeros, whatever the Blob was given.
  readsZeros: () => {
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = async function () {
      const bytes = await read.call(this);
      return this instanceof File ? bytes : new ArrayBuffer(bytes.byteLength);
    };
  },
  // Only the document's end can be read back: a read of any part before it fails.
  onlyTheEndReads: () => {
    const slice = Blob.prototype.slice;
    const broken = new WeakSet();
    Blob.prototype.slice = function (start, end, type) {
      const part = slice.call(this, start, end, type);
      if (!(this instanceof File) && end !== undefined && end < this.size) {
        broken.add(part);
      }
      return part;
    };
    for (const name of ['arrayBuffer', 'text']) {
      const read = Blob.prototype[name];
      Blob.prototype[name] = function (...args) {
        return broken.has(this) ?
          Promise.reject(new DOMException('The requested file could not be read.', 'NotReadableError')) :
          read.apply(this, args);
      };
    }
  },
};

describe('the page where the browser fails the document it made', () => {
  // name: the logbook; failure: the browser's way of failing; words: the outcome, with the
  // program's document length in place of LENGTH. The list, which the converter gives, shows
  // every dive all the same.
  const cases = [
    {name: 'dives.log', format: 'udcf', language: 'en', failure: 'readsRefused', state: 'failed',
      words: /^The browser could not keep dives\.udc \(LENGTH bytes\) whole, so the page does not offer it for saving\. Close other tabs and convert again, or convert the logbook with the program kolvenbrisander, which writes the document to disk\. The browser said: NotReadableError: The requested file could not be read\. The logbook holds 5 dives, 4 of them/},
    {name: 'dives.log', format: 'uddf', language: 'de', failure: 'readsRefused', state: 'failed',
      words: /^Der Browser konnte dives\.uddf \(LENGTH Bytes\) nicht vollständig behalten; die Seite bietet es darum nicht zum Speichern an\. .* mit dem Programm kolvenbrisander-uddf umwandeln, .* Der Browser meldete: NotReadableError/},
    {name: 'dives.log', format: 'udcf', language: 'en', failure: 'holdsNothing', state: 'failed',
      words: /^The browser could not keep dives\.udc \(LENGTH bytes\) whole, .* The browser holds 0 of its LENGTH bytes\. The logbook holds 5 dives/},
    {name: 'dives.log', format: 'udcf', language: 'en', failure: 'readsZeros', state: 'failed',
      words: /^The browser could not keep dives\.udc \(LENGTH bytes\) whole, .* Its last bytes, read back, are not those written\. The logbook holds 5 dives/},
    {name: 'cut.log', format: 'udcf', language: 'en', failure: 'readsRefused', state: 'incomplete',
      words: /^The logbook ends in the middle of dive 5 of 5; dives 1 to 4 are complete\. The browser could not keep cut-complete-1-4\.udc \(\d+ bytes\) whole, .* The browser said: NotReadableError/},
    // A UDDF document over 16 MiB: the list is shown all the same.
    {name: 'twenty.log', format: 'uddf', language: 'en', failure: 'holdsNothing', state: 'failed',
      make: ['--dives', '20', '--no-profile-every', '0'],
      words: /^The browser could not keep twenty\.uddf \(LENGTH bytes\) whole, .* The browser holds 0 of its LENGTH bytes\. The logbook holds 20 dives, 20 of them/},
  ];
  for (const c of cases) {
    pageTest(`says in plain words that it cannot offer a document the browser does not hold (${c.name}, ` +
        `${c.format}, ${c.failure}, ${c.language})`, async ({page}) => {
      if (c.make && !logbooks[c.name]) {
        const made = path.join(fs.mkdtempSync(path.join(work, 'logbook-')), c.name);
        assert.equal(spawnSync(makeLogbookPath, [made, ...c.make]).status, 0);
        logbooks[c.name] = made;
      }
      await page.evaluate(browserFailures[c.failure]);
      await page.select('#format', c.format);
      await chooseAndConvert(page, c.name);
      const program = runProgram(logbooks[c.name], c.name, c.language === 'en',
          c.format === 'uddf' ? uddfProgramPath : undefined);
      const section = await readSection(page, c.name);
      assert.equal(section.state, c.state);
      assert.equal(section.transcript, programScreen(program), 'the conversion itself went well');
      assert.equal(section.document, null, 'no document offered');
      assert.equal(section.complete, null, 'no complete dives offered');
      assert.deepEqual(await page.evaluate(() => [...window.heldUrls]), [], 'no download made');
      assert.equal(await page.$eval('body', (body) => body.dataset.state), 'failed');
      assert.equal(await page.$eval('#next-step', (p) => p.hidden), true);
      const words = new RegExp(c.words.source.replaceAll('LENGTH', String(program.document?.length)));
      assert.match(section.outcome, words);
      assert.doesNotMatch(section.outcome, /can be saved|kann gespeichert werden|holds only these/);
      const status = await page.$eval('#status', (line) => line.textContent);
      assert.ok(status.length > 0 && section.outcome.startsWith(status), `the status line says it first: ${status}`);
      if (c.name === 'twenty.log') {
        assert.ok(program.document.length > 16 * 1024 * 1024);
      }
      // The list still shows every dive with its values.
      const own = c.name === 'cut.log' ? exampleLogbook : logbooks[c.name];
      const dives = readDocument(runProgram(own, c.name, true).document);
      const rows = await readList(page);
      assert.deepEqual(rows.map((row) => row.number), c.name === 'twenty.log' ? [...dives.keys()] : [1, 2, 3, 4, 5]);
      for (const row of rows) {
        if (!dives.has(row.number) || row.cut) {
          continue;  // a dive without profile, or the one the logbook ends inside
        }
        // The words for none are the language's; the rest is the same in both.
        const {interval, alarms, ...cells} = expectedCells(dives.get(row.number));
        assert.deepEqual(row.cells, c.language === 'en' ? {...cells, interval, alarms} :
          {...cells, interval: row.cells.interval, alarms: row.cells.alarms}, `dive ${row.number}`);
      }
    }, {language: c.language});
  }

  pageTest('lists every dive and draws its profile from the converter alone: no document read back, no XML, ' +
      'one conversion of all logbooks for UDDF too', async ({page}) => {
    await page.evaluate(browserFailures.onlyTheEndReads);
    await chooseAndConvert(page, 'dives.log', 'cut.log');
    assert.equal((await readSection(page, 'dives.log')).document.name, 'dives.uddf');
    const dives = readDocument(runProgram(exampleLogbook, 'dives.log', true).document);
    const rows = await readList(page);
    assert.deepEqual(rows.map((row) => [row.number, row.profile]), [[1, true], [2, true], [3, true], [4, false], [5, true]]);
    for (const row of rows.filter((row) => row.profile)) {
      assert.deepEqual(row.cells, expectedCells(dives.get(row.number)), `dive ${row.number}`);
      await page.click(`${rowSelector(row)} td`);
      await page.waitForSelector(`svg[data-profile="${row.number}"]`);
      assert.deepEqual([(await readPicture(page)).samples, (await readPicture(page)).marks],
          [dives.get(row.number).samples.length, onsetMarks(dives.get(row.number))], `dive ${row.number}`);
    }
    assert.deepEqual(await page.evaluate(() => window.calls), {convertLogbook: ['uddf', 'uddf'], combineLogbooks: ['uddf'],
      xml: 0});
  }, {format: 'uddf', beforeLoad: () => {
    // Counts the conversions by their format, and every XML parser made.
    window.calls = {convertLogbook: [], combineLogbooks: [], xml: 0};
    window.DOMParser = class {
      constructor() {
        window.calls.xml += 1;
      }
    };
    let create;
    Object.defineProperty(window, 'createKolvenbrisander', {configurable: true,
      set: (made) => {
        create = made;
      },
      get: () => create && ((...args) => create(...args).then((module) => {
        for (const name of ['convertLogbook', 'combineLogbooks']) {
          const call = module[name];
          module[name] = (request) => {
            window.calls[name].push(request.format);
            return call(request);
          };
        }
        return module;
      }))});
  }});
});

describe('the page with a folder', () => {
  // Drops the folders and files at these paths on the page as the browser's own drag and drop does.
  async function dropPaths(page, paths) {
    const session = await page.createCDPSession();
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await session.send('Input.dispatchDragEvent', {type, x: 100, y: 100,
        data: {items: [], files: paths, dragOperationsMask: 1}});
    }
    await session.detach();
  }

  pageTest('says that a dropped folder is a folder, not a file that was moved or deleted, in either language',
      async ({page}) => {
        // With a dot the program cannot open it as a directory; without one it looks for NAME.log.
        const folders = {};
        for (const name of ['trip.log', 'trip']) {
          folders[name] = path.join(fs.mkdtempSync(path.join(work, 'folder-')), name);
          fs.mkdirSync(folders[name]);
          fs.copyFileSync(exampleLogbook, path.join(folders[name], 'dives.log'));
        }
        await dropPaths(page, [folders['trip.log'], logbooks['dives.log'], folders.trip]);
        await page.waitForFunction(() => document.getElementById('logbook').files.length === 3);
        await page.click('#convert');
        await page.waitForSelector('body[data-state="converted"]');
        const programOn = (name, english) => {
          const run = spawnSync(programPath, english ? ['-e'] : [], {cwd: path.dirname(folders[name]),
            input: `${name}\n`});
          return {status: run.status, screen: run.stdout.toString() + run.stderr.toString()};
        };
        const words = {
          en: (name) => `${name} is a folder, not a logbook file: please choose or drop the logbook file (.log) ` +
            'itself, for example from inside this folder.',
          de: (name) => `${name} ist ein Ordner, keine Logbuch-Datei: bitte die Logbuch-Datei (.log) selbst ` +
            'wählen oder auf die Seite ziehen, etwa aus diesem Ordner.',
        };
        for (const language of ['en', 'de']) {
          if (language === 'de') {
            await page.select('#language', 'de');
            await page.waitForFunction(() => document.body.dataset.state === 'converted' &&
                document.querySelector('section pre')?.textContent.includes('Logbuch-Dateiname'));
          }
          for (const [name, exitCode] of [['trip.log', 21], ['trip', 2]]) {
            const program = programOn(name, language === 'en');
            assert.equal(program.status, exitCode, `the program on the folder ${name}`);
            const section = await readSection(page, name);
            assert.equal(section.state, 'failed', name);
            assert.equal(section.exitCode, String(exitCode), name);
            assert.equal(section.transcript, program.screen, `${name}: the program's console`);
            assert.equal(section.outcome, words[language](name), `${name} (${language})`);
            assert.equal(section.renameHint, false, name);
          }
          assert.equal((await readSection(page, 'dives.log')).state, 'done', 'the file dropped with them');
        }
      });
});

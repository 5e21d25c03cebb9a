// The WebAssembly build's conversion, run in Node, against the same
// conversion built for Linux: the in-memory run with the tests' fixed clock
// (every byte of the document) and the real program (transcripts, exit code
// and the document apart from its date line).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {before, describe, test} from 'node:test';

import {alarmRuns, readDocument, readUddfDocument, uddfWholeDivesBefore, wholeDivesBefore} from './document_reading.mjs';
import {conversionTime, exampleLogbook, fixedClockRunPath, largeLogbook, makeLogbookPath, makeWorkDir, programPath,
  runProgram, siteDir, sourceDir, uddfProgramPath, withoutDateLine, withoutGeneratorTime} from './support.mjs';

const require = createRequire(import.meta.url);
let converter;

before(async () => {
  const createKolvenbrisander = require(path.join(siteDir, 'kolvenbrisander.js'));
  converter = await createKolvenbrisander();
});

const text = (bytes) => Buffer.from(bytes).toString('latin1');

function runFixedClock(logbookFile, name, english, format = 'udcf') {
  const out = makeWorkDir('kolven-fixed-');
  try {
    const run = spawnSync(fixedClockRunPath, [logbookFile ?? '-', name, english ? 'en' : 'de', out, format]);
    assert.equal(run.status, 0, `${fixedClockRunPath}: ${run.error ?? run.stderr}`);
    const read = (file) => fs.readFileSync(path.join(out, file));
    return {
      exitCode: Number(read('exit').toString()),
      stdout: read('stdout'),
      stderr: read('stderr'),
      document: fs.existsSync(path.join(out, 'document')) ? read('document') : null,
    };
  } finally {
    fs.rmSync(out, {recursive: true, force: true});
  }
}

const corpusDir = path.join(sourceDir, 'fuzz/corpus');
// The seed logbooks and the inputs fuzzing has added, each under a .log name.
const seeds = fs.readdirSync(corpusDir).sort();

// file: the logbook's bytes (null: the browser could not read the chosen
// file, which the program meets as a missing file); name: the chosen file's
// name; exitCode: where the outcome is known beforehand.
const cases = [
  {title: 'the example logbook', file: exampleLogbook, name: 'dives.log', exitCode: 0},
  ...seeds.map((seed) => ({title: `corpus ${seed}`, file: path.join(corpusDir, seed),
    name: seed.endsWith('.log') ? seed : `${seed}.log`})),
  // Read in more than one block of the logbook reader.
  {title: 'a logbook over 64 KiB', file: largeLogbook(), name: 'large.log', exitCode: 0},
  {title: 'a name without a dot gets .log appended and is not found', file: exampleLogbook,
    name: 'dives', exitCode: 2},
  {title: 'a logbook named like its document is not overwritten', file: exampleLogbook,
    name: 'dives.udc', exitCode: 22},
  {title: 'an unreadable file is a logbook that cannot be opened', file: null, name: 'dives.log',
    exitCode: 2},
];

for (const language of ['de', 'en']) {
  describe(`the same conversion as on Linux (${language})`, () => {
    for (const c of cases) {
      test(c.title, () => {
        const english = language === 'en';
        const bytes = c.file ? fs.readFileSync(c.file) : null;
        const web = converter.convertLogbook({name: c.name, bytes, english, now: conversionTime});
        assert.equal(web.failure, undefined);
        if (c.exitCode !== undefined) {
          assert.equal(web.exitCode, c.exitCode);
        }
        assert.equal(web.document !== null, web.exitCode === 0, 'a document exactly when the run succeeds');

        const fixed = runFixedClock(c.file, c.name, english);
        assert.equal(web.exitCode, fixed.exitCode);
        assert.equal(text(web.transcript), text(fixed.stdout));
        assert.equal(text(web.diagnostics), text(fixed.stderr));
        assert.equal(web.document && text(web.document), fixed.document && text(fixed.document));

        const program = runProgram(c.file, c.name, english);
        assert.equal(web.exitCode, program.exitCode);
        assert.equal(text(web.transcript), text(program.stdout));
        assert.equal(text(web.diagnostics), text(program.stderr));
        assert.equal(web.documentName, program.documentName);
        if (program.document) {
          assert.equal(withoutDateLine(web.document), withoutDateLine(program.document));
        }
      });
    }
  });
}

describe('the UDDF document (format: \'uddf\')', () => {
  for (const english of [false, true]) {
    test(`is kolvenbrisander-uddf's, byte for byte (${english ? 'en' : 'de'})`, () => {
      const bytes = fs.readFileSync(exampleLogbook);
      const web = converter.convertLogbook(
          {name: 'dives.log', bytes, english, format: 'uddf', now: conversionTime});
      assert.equal(web.exitCode, 0);
      assert.equal(web.documentName, 'dives.uddf');
      const fixed = runFixedClock(exampleLogbook, 'dives.log', english, 'uddf');
      assert.equal(text(web.transcript), text(fixed.stdout));
      assert.equal(text(web.document), text(fixed.document));
      const program = runProgram(exampleLogbook, 'dives.log', english, uddfProgramPath);
      assert.equal(program.documentName, 'dives.uddf');
      assert.equal(text(web.transcript), text(program.stdout));
      assert.equal(withoutGeneratorTime(web.document), withoutGeneratorTime(program.document));
    });
  }

  test('\'udcf\' is the default, and another format converts nothing', () => {
    const bytes = fs.readFileSync(exampleLogbook);
    const request = {name: 'dives.log', bytes, english: true, now: conversionTime};
    const byDefault = converter.convertLogbook(request);
    const udcf = converter.convertLogbook({...request, format: 'udcf'});
    assert.equal(udcf.documentName, 'dives.udc');
    assert.equal(text(udcf.document), text(byDefault.document));
    const other = converter.convertLogbook({...request, format: 'UDDF'});
    assert.match(other.failure, /unknown document format/);
    assert.equal(other.document, undefined);
  });
});

describe('the document kinds (documentKinds(), the page\'s choice)', () => {
  test('are the kinds the programs write, UDDF first, by their format, name, extension and program', () => {
    const programs = new Map([programPath, uddfProgramPath].map((file) => [path.basename(file), file]));
    const kinds = converter.documentKinds();
    assert.deepEqual(kinds.map((kind) => kind.format), ['uddf', 'udcf']);
    assert.equal(new Set(kinds.map((kind) => kind.program)).size, programs.size, 'one kind per program');
    const bytes = fs.readFileSync(exampleLogbook);
    for (const kind of kinds) {
      assert.ok(programs.has(kind.program), `${kind.program} is a program built`);
      const program = runProgram(exampleLogbook, 'dives.log', true, programs.get(kind.program));
      assert.equal(program.documentName, `dives.${kind.extension}`, kind.format);
      // The program's help screen names the format and the extension.
      assert.ok(text(program.stdout).includes(
          `An ${kind.name} file with same name but extension ".${kind.extension}" is generated.`), kind.format);
      const web = converter.convertLogbook({name: 'dives.log', bytes, english: true, format: kind.format,
        now: conversionTime});
      assert.equal(web.documentName, program.documentName, kind.format);
      assert.equal(text(web.transcript), text(program.stdout), kind.format);
    }
  });
});

describe('the browser clock', () => {
  // Far from UTC, so that a document dated in UTC would show a different hour.
  const zones = ['Pacific/Kiritimati', 'America/Los_Angeles'];
  for (const zone of zones) {
    test(`dates the document in local time (${zone})`, () => {
      const savedZone = process.env.TZ;
      process.env.TZ = zone;
      try {
        const bytes = fs.readFileSync(exampleLogbook);
        const earlier = new Date();
        const web = converter.convertLogbook({name: 'dives.log', bytes, english: true});
        const later = new Date();
        const dateLine = text(web.document).split('\r\n')[3];
        const lineFor = (t) => `<!-- Date : ${t.getDate()}.${t.getMonth() + 1}.${t.getFullYear()}, ` +
          `Time : ${t.getHours()}:${t.getMinutes()} -->`;
        assert.ok([lineFor(earlier), lineFor(later)].includes(dateLine),
            `${dateLine} is not ${lineFor(earlier)}`);
      } finally {
        if (savedZone === undefined) {
          delete process.env.TZ;
        } else {
          process.env.TZ = savedZone;
        }
      }
    });
  }
});

// Well-formed XML by libxml2, as an importing program reads it.
function assertWellFormed(bytes) {
  const check = spawnSync('xmllint', ['--noout', '--nonet', '-'], {input: Buffer.from(bytes)});
  assert.equal(check.error, undefined, 'xmllint (Debian package libxml2-utils) is needed');
  assert.equal(check.status, 0, check.stderr.toString());
}

describe('a logbook that ends early', () => {
  // A name with two dots: the complete dives' suffix goes before the last one.
  const logbooks = [{file: exampleLogbook, name: 'dives.log', step: 37}, {file: largeLogbook(), name: 'large.log', step: 7919},
    {file: exampleLogbook, name: 'dives.2004.log', step: 101}];
  for (const {file, name, step} of logbooks) {
    test(`offers exactly the dives before the end as a finished document (${name})`, () => {
      const bytes = fs.readFileSync(file);
      const full = converter.convertLogbook({name, bytes, english: true, now: conversionTime});
      const seen = new Set();
      for (let cut = 0; cut < bytes.length; cut += step) {
        const web = converter.convertLogbook({name, bytes: bytes.subarray(0, cut), english: true, now: conversionTime});
        assert.equal(web.exitCode, 100);
        assert.equal(web.document, null, 'the whole document is never offered');
        const end = web.earlyEnd;
        if (end === null) {
          continue;  // the end lies in the file header
        }
        assert.equal(end.wholeDives, end.dive - 1);
        seen.add(end.wholeDives > 0 ? 'whole dives' : 'none whole');
        if (end.wholeDives === 0) {
          assert.equal(end.documentName, null, `cut at ${cut}: nothing to offer`);
          continue;
        }
        assert.equal(end.documentName, `${name.slice(0, -4)}-complete-1-${end.wholeDives}.udc`);
        assert.equal(text(end.document), wholeDivesBefore(full.document, end.dive), `cut at ${cut}`);
        assertWellFormed(end.document);
      }
      assert.deepEqual([...seen].sort(), ['none whole', 'whole dives']);
    });
  }
});

// Valid UDDF 3.2.3 by libxml2 against the schema in ../shared beside the
// project, each document in a file of its own, all in one xmllint run.
const uddfSchema = path.resolve(sourceDir, '../shared/uddf/uddf_3.2.3.xsd');
function assertSchemaValid(documents) {
  assert.ok(fs.existsSync(uddfSchema), `the UDDF schema ${uddfSchema} is missing (../shared beside the project)`);
  const dir = makeWorkDir('kolven-uddf-');
  try {
    const files = documents.map((bytes, at) => {
      const file = path.join(dir, `${at}.uddf`);
      fs.writeFileSync(file, bytes);
      return file;
    });
    const check = spawnSync('xmllint', ['--noout', '--nonet', '--schema', uddfSchema, ...files]);
    assert.equal(check.error, undefined, 'xmllint (Debian package libxml2-utils) is needed');
    assert.equal(check.status, 0, check.stderr.toString());
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

describe('a UDDF document that ends early', () => {
  // The example with dive 2 at dive 1's place, a seed whose first dive has no profile, and the
  // example under a name with two dots.
  const example = fs.readFileSync(exampleLogbook);
  const placeAt = example.indexOf('\x08Hurghada\x0aAbu Ramada', 0, 'latin1');
  assert.ok(placeAt > 0);
  const repeatedPlace = Buffer.concat([example.subarray(0, placeAt + 9), Buffer.from('\x0cGiftun Kebir', 'latin1'),
    example.subarray(placeAt + 20)]);
  const logbooks = [{name: 'repeated.log', bytes: repeatedPlace, step: 23},
    {name: 'no-profile-then-profile.log', bytes: fs.readFileSync(path.join(corpusDir, 'no-profile-then-profile.log')), step: 5},
    {name: 'dives.2004.log', bytes: example, step: 101}];

  test('offers the complete dives with just the sites they link to, schema-valid', () => {
    const seen = new Set();
    const offered = [];
    for (const {name, bytes, step} of logbooks) {
      const full = converter.convertLogbook({name, bytes, english: true, format: 'uddf', now: conversionTime});
      assert.equal(full.exitCode, 0);
      for (let cut = 0; cut < bytes.length; cut += step) {
        const web = converter.convertLogbook(
            {name, bytes: bytes.subarray(0, cut), english: true, format: 'uddf', now: conversionTime});
        assert.equal(web.exitCode, 100);
        assert.equal(web.document, null, 'the whole document is never offered');
        const end = web.earlyEnd;
        if (end === null) {
          continue;  // the end lies in the file header
        }
        if (end.wholeDives === 0) {
          seen.add('none whole');
          assert.equal(end.documentName, null, `cut at ${cut}: nothing to offer`);
          continue;
        }
        assert.equal(end.documentName, `${name.slice(0, -4)}-complete-1-${end.wholeDives}.uddf`);
        const document = text(end.document);
        assert.equal(document, uddfWholeDivesBefore(full.document, end.dive), `${name} cut at ${cut}`);
        offered.push(end.document);
        const links = [...document.matchAll(/<link ref="site\d+"\/>/g)].map((link) => link[0]);
        seen.add(!document.includes('<profiledata>') ? 'no dive with profile' :
          new Set(links).size < links.length ? 'a repeated place' : 'dives with profile');
      }
    }
    assert.deepEqual([...seen].sort(), ['a repeated place', 'dives with profile', 'no dive with profile', 'none whole']);
    assertSchemaValid(offered);
  });
});

describe('the document leaves the WebAssembly memory block by block', () => {
  test('the blocks given to onDocumentBlock are the document, and a refused block fails as a full medium', () => {
    const bytes = fs.readFileSync(largeLogbook());
    const blocks = [];
    const web = converter.convertLogbook({name: 'large.log', bytes, english: true, now: conversionTime,
      onDocumentBlock: (view) => blocks.push(view.slice()) > 0});
    assert.equal(web.exitCode, 0);
    assert.equal(web.document, null);
    const whole = Buffer.concat(blocks);
    assert.equal(web.documentLength, whole.length);
    const fixed = runFixedClock(largeLogbook(), 'large.log', true);
    assert.equal(text(whole), text(fixed.document));

    const refused = converter.convertLogbook({name: 'large.log', bytes, english: true, now: conversionTime,
      onDocumentBlock: () => false});
    assert.equal(refused.exitCode, 101);
    assert.equal(refused.documentName, null);
    assert.match(text(refused.diagnostics), /Cannot allocate memory/);
    // Said wholly in the run's language: these are the page's own words, no system's.
    const refusedGerman = converter.convertLogbook({name: 'large.log', bytes, english: false,
      now: conversionTime, onDocumentBlock: () => false});
    assert.equal(refusedGerman.exitCode, 101);
    assert.equal(text(refusedGerman.diagnostics),
        'kolvenbrisander: "large.udc" kann nicht geschrieben werden: nicht genug Arbeitsspeicher\n');
  });
});

// A UDDF document's dives by their id, each without its number and with the
// name of the site it links to in place of the link.
function uddfDives(bytes) {
  const document = text(bytes);
  const sites = new Map([...document.matchAll(/<site id="(site\d+)">\r\n *<name>([^<]*)<\/name>/g)]
      .map(([, id, name]) => [id, name]));
  return new Map([...document.matchAll(/ {6}<dive id="(dive\d+)">\r\n([\s\S]*?)\r\n {6}<\/dive>\r\n/g)]
      .map(([, id, body]) => [id, body.replace(/<divenumber>\d+<\/divenumber>/, '<divenumber/>')
          .replace(/<link ref="(site\d+)"\/>/, (_, site) => `<site>${sites.get(site)}</site>`)]));
}

// A UDCF document's dives by their number, each without its comment line, and the comments.
function udcfDives(bytes) {
  const found = [...text(bytes).matchAll(/ {2}<dive>\r\n {4}(<!-- dive (\d+) out of [^\r]*)\r\n([\s\S]*?)\r\n {2}<\/dive>\r\n/g)];
  return {dives: new Map(found.map(([, , number, body]) => [`dive${number}`, body])),
    comments: found.map(([, comment]) => comment)};
}

const unescapeXml = (value) => value.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

describe('several logbooks as one (scanLogbook, combineLogbooks)', () => {
  // The example; a copy of it that ends inside dive 5; a copy with a longer place in
  // dive 1, with an umlaut of the logbook's code page; a logbook of 25 other dives, every fifth without profile.
  const example = fs.readFileSync(exampleLogbook);
  const placeAt = example.indexOf('\x08Hurghada\x0cGiftun Kebir', 0, 'latin1');
  assert.ok(placeAt > 0);
  const longer = Buffer.concat([example.subarray(0, placeAt + 9), Buffer.from('\x11Giftun Kebir N\x94rd', 'latin1'),
    example.subarray(placeAt + 22)]);
  const logbooks = [{name: 'dives.log', bytes: example}, {name: 'cut.log', bytes: example.subarray(0, example.length - 40)},
    {name: 'longer.log', bytes: longer}, {name: 'large.log', bytes: fs.readFileSync(largeLogbook())}];

  test('scanLogbook gives each dive\'s start, duration, greatest depth and place as its documents do', () => {
    for (const {name, bytes} of logbooks.filter((logbook) => logbook.name !== 'cut.log')) {
      const scan = converter.scanLogbook({name, bytes});
      assert.equal(scan.endedInDive, null);
      assert.equal(scan.dives.length, scan.diveCount);
      const document = text(converter.convertLogbook({name, bytes, english: true, format: 'uddf', now: conversionTime}).document);
      const dives = uddfDives(Buffer.from(document, 'latin1'));
      const tag = (body, name) => new RegExp(`<${name}>([^<]*)</${name}>`).exec(body)?.[1];
      for (const dive of scan.dives) {
        assert.equal(dive.cut, false);
        const body = dives.get(`dive${dive.number}`);
        assert.equal(body !== undefined, dive.profile, `${name} ${dive.number}: in the document exactly with profile`);
        if (!dive.profile) {
          assert.equal(dive.duration, null);
          assert.equal(dive.greatestDepth, null);
          continue;
        }
        assert.equal(`${dive.start}:00`, tag(body, 'datetime'));
        assert.equal(String(dive.duration), tag(body, 'diveduration'));
        assert.equal(dive.greatestDepth, tag(body, 'greatestdepth'));
        assert.equal(Buffer.from(dive.place).toString('latin1'), unescapeXml(tag(body, 'site')));
      }
    }
    const cut = converter.scanLogbook(logbooks[1]);
    assert.equal(cut.endedInDive, 5);
    assert.deepEqual(cut.dives.map((dive) => dive.cut), [false, false, false, false, true]);
    assert.equal(cut.dives[4].start, converter.scanLogbook(logbooks[0]).dives[4].start);
    assert.equal(cut.dives[4].duration, null);
    assert.deepEqual(converter.scanLogbook({name: 'none.log', bytes: null}), {diveCount: 0, endedInDive: null, dives: []});
  });

  for (const format of ['uddf', 'udcf']) {
    test(`combineLogbooks lists each dive once by its start and writes each once, as its own logbook's document does (${format})`, () => {
      const combined = converter.combineLogbooks({logbooks, english: true, format, now: conversionTime});
      assert.equal(combined.failure, undefined);
      assert.deepEqual(combined.logbooks, logbooks.map((logbook) => converter.scanLogbook(logbook)));

      const rows = combined.dives;
      assert.equal(rows.length, 5 + 25);
      const starts = rows.map((row) => row.start);
      assert.deepEqual(starts, [...starts].sort());
      const names = (copies) => copies.map((copy) => copy.name);
      const ofExample = rows.filter((row) => row.copies[0].name === 'dives.log');
      assert.deepEqual(ofExample.map((row) => names(row.copies)), [
        ['dives.log', 'cut.log', 'longer.log'], ['dives.log', 'cut.log', 'longer.log'],
        ['dives.log', 'cut.log', 'longer.log'], ['dives.log', 'cut.log', 'longer.log'], ['dives.log', 'longer.log']]);
      assert.deepEqual(ofExample.map((row) => names(row.cutCopies)), [[], [], [], [], ['cut.log']]);
      assert.equal(Buffer.from(ofExample[0].place).toString('latin1'), 'Hurghada, Giftun Kebir N\xc3\xb6rd');
      assert.ok(rows.every((row) => !row.cut));
      const numbered = rows.filter((row) => row.number !== null);
      assert.deepEqual(numbered.map((row) => row.number), numbered.map((_, at) => at + 1));
      assert.deepEqual(rows.map((row) => row.number !== null), rows.map((row) => row.profile));
      assert.equal(numbered.length, 4 + 20);

      assert.equal(combined.exitCode, 0);
      assert.equal(combined.documentName, `dives-all.${format === 'uddf' ? 'uddf' : 'udc'}`);
      const read = format === 'uddf' ? uddfDives : (bytes) => udcfDives(bytes).dives;
      const own = logbooks.map(({name, bytes}) => {
        const single = converter.convertLogbook({name, bytes, english: true, format, now: conversionTime});
        return read(single.document ?? single.earlyEnd.document);
      });
      const dives = read(combined.document);
      assert.equal(dives.size, numbered.length);
      for (const row of numbered) {
        // The copy written: the first of those with the row's place.
        const copy = row.copies.find((c) => combined.logbooks[c.logbook].dives[c.number - 1].place === row.place);
        assert.equal(dives.get(`dive${row.number}`), own[copy.logbook].get(`dive${copy.number}`), `dive ${row.number}`);
      }
      if (format === 'uddf') {
        assertSchemaValid([combined.document]);
      } else {
        assertWellFormed(combined.document);
        assert.deepEqual(udcfDives(combined.document).comments,
            numbered.map((row) => `<!-- dive ${row.number} out of 24 contained in dives-all.log -->`));
      }
    });
  }

  test('a copy of a logbook cut anywhere adds no row to the whole logbook\'s: no dive it holds is said to be cut', () => {
    const rowsOf = (dives) => dives.map((row) => [row.start, row.number, row.cut, row.copies[0]?.name]);
    const whole = rowsOf(converter.combineLogbooks({logbooks: [logbooks[0]], english: true}).dives);
    assert.equal(whole.length, 5);
    // From inside the file header to the last byte: every lead byte, day number and time word of every dive.
    for (let length = 1; length < example.length; length++) {
      const cut = {name: 'cut.log', bytes: example.subarray(0, length)};
      const combined = converter.combineLogbooks({logbooks: [logbooks[0], cut], english: true});
      assert.deepEqual(rowsOf(combined.dives), whole, `cut at ${length}`);
    }
  });

  test('a cut dive whole in no logbook is listed in no document; without a dive with profile there is no document', () => {
    const cut = converter.combineLogbooks({logbooks: [logbooks[1]], english: true, format: 'uddf', now: conversionTime});
    assert.deepEqual(cut.dives.map((row) => [row.cut, row.number, row.copies.length, row.cutCopies.length]),
        [[false, 1, 1, 0], [false, 2, 1, 0], [false, 3, 1, 0], [false, null, 1, 0], [true, null, 0, 1]]);
    assert.equal(cut.dives[4].start, '1996-09-21T10:30');
    assert.equal((text(cut.document).match(/<dive id=/g) ?? []).length, 3);

    const none = converter.combineLogbooks({logbooks: [{name: 'empty.log', bytes: new Uint8Array(12)}, {name: 'gone.log', bytes: null}],
      english: true, format: 'uddf'});
    assert.deepEqual(none.dives, []);
    assert.equal(none.documentName, null);
    assert.equal(none.document, null);
    assert.equal(none.exitCode, null);
    assert.equal(none.tooManyDives, false);
    assert.match(converter.combineLogbooks({logbooks, format: 'UDDF'}).failure, /unknown document format/);
  });
});

describe('the list of dives holds what the documents hold', () => {
  // Each logbook alone: the example and cuts of it, every seed, generated logbooks (one of them with
  // every kind of alarm and workload marks, every fifth dive without profile).
  const example = fs.readFileSync(exampleLogbook);
  const made = path.join(makeWorkDir('kolven-made-'), 'made.log');
  const run = spawnSync(makeLogbookPath, [made, '--dives', '30', '--profile-length', '1500', '--no-profile-every', '5']);
  assert.equal(run.status, 0, `${makeLogbookPath}: ${run.error ?? run.stderr}`);
  // A place with a quote, a backslash and a control character, which the list's JSON escapes.
  const placeAt = example.indexOf('\x08Hurghada', 0, 'latin1');
  assert.ok(placeAt > 0);
  const odd = Buffer.concat([example.subarray(0, placeAt + 1), Buffer.from('H"r\\\x01ada', 'latin1'),
    example.subarray(placeAt + 9)]);
  const logbooks = [{name: 'dives.log', bytes: example}, {name: 'odd-place.log', bytes: odd},
    ...Array.from({length: Math.ceil(example.length / 29)}, (_, at) =>
      ({name: `cut-${at * 29}.log`, bytes: example.subarray(0, at * 29)})),
    ...seeds.map((seed) => ({name: seed.endsWith('.log') ? seed : `${seed}.log`, bytes: fs.readFileSync(path.join(corpusDir, seed))})),
    {name: 'large.log', bytes: fs.readFileSync(largeLogbook())}, {name: 'made.log', bytes: fs.readFileSync(made)}];

  for (const english of [false, true]) {
    test(`every field of every listed dive and its samples equal its UDCF and UDDF documents' (${english ? 'en' : 'de'})`, () => {
      const kinds = converter.alarmKinds();
      assert.deepEqual(kinds, ['rbt', 'ascent', 'deco', 'breath']);
      const seen = new Set();
      for (const {name, bytes} of logbooks) {
        // The single logbook's documents: the whole one, or after an early end the complete dives'.
        const documentOf = (format) => {
          const single = converter.convertLogbook({name, bytes, english, format, now: conversionTime});
          return single.document ?? single.earlyEnd?.document ?? null;
        };
        const udcf = documentOf('udcf');
        const uddf = documentOf('uddf');
        const udcfDives = udcf ? readDocument(udcf) : new Map();
        const uddfDives = uddf ? readUddfDocument(uddf) : new Map();
        const combined = converter.combineLogbooks({logbooks: [{name, bytes}], english, format: 'udcf', now: conversionTime});
        assert.equal(combined.failure, undefined, name);
        for (const dive of combined.dives) {
          const number = dive.chosen.number;
          const where = `${name}, dive ${number}`;
          assert.equal(dive.chosen.logbook, 0, where);
          const own = udcfDives.get(number);
          const ownUddf = uddfDives.get(number);
          assert.equal(own !== undefined, dive.profile, `${where}: in the UDCF document exactly with profile`);
          assert.equal(ownUddf !== undefined, dive.profile, `${where}: in the UDDF document exactly with profile`);
          const samples = converter.diveSamples({bytes: bytes.subarray(dive.chosen.from, dive.chosen.to)});
          if (!own) {
            seen.add(dive.cut ? 'cut' : 'no profile');
            for (const field of ['duration', 'greatestDepth', 'temperature', 'endPressure', 'surfaceInterval', 'altitude',
              'alarms', 'workloadMarks']) {
              assert.equal(dive[field], null, `${where}: ${field}`);
            }
            assert.deepEqual([samples.depths.length, samples.alarms.length], [0, 0], where);
            continue;
          }
          const pad = (value) => String(value).padStart(2, '0');
          // The UDCF document's start as a calendar moment, as the UDDF document has it.
          const moment = new Date(Date.UTC(own.year, own.month - 1, own.day) + (own.hour * 60 + own.minute) * 60000);
          const udcfStart = `${String(moment.getUTCFullYear()).padStart(4, '0')}-${pad(moment.getUTCMonth() + 1)}-` +
            `${pad(moment.getUTCDate())}T${pad(moment.getUTCHours())}:${pad(moment.getUTCMinutes())}`;
          const depths = own.samples.map((sample) => sample.depth);
          assert.deepEqual({start: dive.start, place: dive.place, greatestDepth: dive.greatestDepth, duration: dive.duration,
            temperature: dive.temperature, endPressure: dive.endPressure, surfaceInterval: dive.surfaceInterval,
            altitude: dive.altitude, alarms: dive.alarms, workloadMarks: dive.workloadMarks},
          {start: udcfStart, place: own.place, greatestDepth: Math.max(...depths).toFixed(1),
            duration: (own.samples.length - 1) * 20, temperature: own.temperature, endPressure: own.pend,
            surfaceInterval: own.interval === 'infinity' ? null : Number(own.interval), altitude: own.altitude,
            alarms: alarmRuns(own), workloadMarks: own.workloadMarks}, `${where} (UDCF)`);
          // The UDDF document marks each alarm where it goes off.
          const onsets = Object.fromEntries(Object.entries(dive.alarms).map(([kind, stretches]) =>
            [kind, stretches.map((stretch) => stretch.onset)]));
          const uddfOnsets = Object.fromEntries(Object.keys(dive.alarms).map((kind) =>
            [kind, ownUddf.samples.flatMap((sample, index) => sample.alarms.includes(kind) ? [index] : [])]));
          assert.deepEqual({start: dive.start, place: dive.place, greatestDepth: dive.greatestDepth, duration: dive.duration,
            temperature: dive.temperature, endPressure: dive.endPressure, surfaceInterval: dive.surfaceInterval,
            altitude: dive.altitude, onsets},
          {start: ownUddf.start, place: ownUddf.place, greatestDepth: ownUddf.greatestDepth, duration: ownUddf.duration,
            temperature: ownUddf.temperature, endPressure: ownUddf.pend, surfaceInterval: ownUddf.interval,
            altitude: ownUddf.altitude, onsets: uddfOnsets}, `${where} (UDDF)`);
          // The samples the profile is drawn from.
          assert.deepEqual([...samples.depths], depths, `${where}: depths`);
          assert.deepEqual([...samples.alarms].map((bits) => kinds.filter((_, bit) => bits & 1 << bit)),
              own.samples.map((sample) => sample.alarms), `${where}: alarms`);
          seen.add('profile');
          for (const [kind, stretches] of Object.entries(dive.alarms)) {
            if (stretches.some((stretch) => stretch.length > 1)) {
              seen.add(`${kind} over several samples`);
            }
          }
          seen.add(dive.workloadMarks.length > 0 ? 'workload marks' : 'no workload mark');
          seen.add(dive.surfaceInterval === null ? 'no interval' : 'an interval');
          seen.add(dive.altitude > 0 ? 'above sea level' : 'at sea level');
        }
        // Every dive of the documents is a listed dive or one of its copies.
        const listed = new Set(combined.dives.flatMap((dive) => dive.profile ? dive.copies.map((copy) => copy.number) : []));
        assert.deepEqual([...udcfDives.keys()].sort(), [...listed].sort(), name);
      }
      assert.deepEqual([...seen].sort(), ['above sea level', 'an interval', 'ascent over several samples', 'at sea level',
        'breath over several samples', 'cut', 'deco over several samples', 'no interval', 'no profile', 'no workload mark',
        'profile', 'rbt over several samples', 'workload marks']);
    });
  }
});

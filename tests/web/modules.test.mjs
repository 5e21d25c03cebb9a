// The page's modules that need no page, in Node: the reading of UDCF and
// UDDF documents into dive records (small documents written here, and the
// Linux programs' documents held against the tests' own reading of them),
// the values as the table shows them, the profile's axis steps, and the
// texts of both languages.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {DOMParser} from '@xmldom/xmldom';

import {alarmKinds, indexUddf, parseUddfDive, parseUdcfDive, readDive, readUdcfDives} from '../../web/src/document_reading.mjs';
import {diveCells, oneDecimal, profileAxes, tickStep} from '../../web/src/format.mjs';
import {texts, textsFor} from '../../web/src/texts.mjs';
import {alarmsAtOnset, expectedCells, readDocument} from './document_reading.mjs';
import {exampleLogbook, runProgram, sourceDir, uddfProgramPath} from './support.mjs';

// The parser the page's reading is given, here xmldom's: what a browser
// marks as not well-formed, it reports as an error or a fatal error.
const xmlParser = new DOMParser({onError: (level, message) => {
  if (level !== 'warning') {
    throw new Error(message);
  }
}});
function parseXml(text) {
  try {
    return xmlParser.parseFromString(text, 'application/xml');
  } catch {
    return null;
  }
}

const noRuns = {rbt: [], ascent: [], deco: [], breath: []};
const run = (onset, length) => ({onset, length});

// A dive's text as the UDCF writer lays it out, from <dive> to </dive>.
function udcfDive({place = 'Reef', date = [1995, 6, 15], time = [9, 14], interval = 'infinity', samples}) {
  return ['<dive>', '    <!-- dive 1 out of 1 contained in dives.log -->', `    <place>${place}</place>`,
    `    <date><year>${date[0]}</year><month>${date[1]}</month><day>${date[2]}</day></date>`,
    `    <time><hour>${time[0]}</hour><minute>${time[1]}</minute></time>`,
    `    <surfaceinterval>${interval}</surfaceinterval>`, '    <temperature>22.0</temperature>',
    '    <gases>', '      <mix>', '        <tank>', '          <pstart>20000000.0</pstart>',
    '          <pend>15300000.0</pend>', '        </tank>', '      </mix>', '    </gases>',
    '    <samples>', '      <delta>20.0</delta>', '      <switch>air</switch>',
    ...samples.map((sample) => `      ${sample}`), '    </samples>', '  </dive>'].join('\r\n');
}

describe('reading a UDCF dive', () => {
  const cases = [
    {title: 'values, escaped place, alarms after their sample, elements between the samples',
      text: udcfDive({place: 'Cala &amp; &lt;Iris&gt;, Ibiza',
        samples: ['<d> 0.0</d>', '<d>16.9</d><alarm>deco</alarm><alarm>rbt</alarm>', '<d>15.8</d><work>2</work>',
          '<!-- a comment -->', '<d> 3.0</d><alarm>breath</alarm>']}),
      dive: {year: 1995, month: 6, day: 15, hour: 9, minute: 14, place: 'Cala & <Iris>, Ibiza', interval: null,
        temperature: 22, endPressure: 153, minutes: 1, greatest: 16.9,
        runs: {rbt: [run(1, 1)], ascent: [], deco: [run(1, 1)], breath: [run(3, 1)]},
        samples: [{depth: 0, minutes: 0, alarms: []}, {depth: 16.9, minutes: 1 / 3, alarms: ['deco', 'rbt']},
          {depth: 15.8, minutes: 2 / 3, alarms: []}, {depth: 3, minutes: 1, alarms: ['breath']}]}},
    {title: 'a start time past midnight falls on the next day, over the year\'s end',
      text: udcfDive({date: [1999, 12, 31], time: [24, 30], interval: '95', samples: ['<d>1.0</d>', '<d>2.5</d>']}),
      dive: {year: 2000, month: 1, day: 1, hour: 0, minute: 30, interval: 95, minutes: 1 / 3, greatest: 2.5}},
    {title: 'a negative minute falls on the day before, in a leap year',
      text: udcfDive({date: [2004, 3, 1], time: [0, -5], samples: ['<d>1.0</d>']}),
      dive: {year: 2004, month: 2, day: 29, hour: 23, minute: 55, minutes: 0}},
    {title: 'an alarm before the first sample belongs to no sample',
      text: udcfDive({samples: ['<alarm>rbt</alarm>', '<d>4.0</d><alarm>deco</alarm>',
        '<d>5.0</d><alarm>ascent</alarm>']}),
      dive: {runs: {rbt: [], ascent: [run(1, 1)], deco: [run(0, 1)], breath: []},
        samples: [{depth: 4, minutes: 0, alarms: ['deco']}, {depth: 5, minutes: 1 / 3, alarms: ['ascent']}]}},
    {title: 'an alarm on consecutive samples is one run from its onset; a gap starts another',
      text: udcfDive({samples: ['<d>4.0</d><alarm>deco</alarm>', '<d>5.0</d><alarm>deco</alarm><alarm>rbt</alarm>',
        '<d>5.0</d><alarm>deco</alarm>', '<d>5.0</d>', '<d>5.0</d><alarm>deco</alarm><alarm>rbt</alarm>']}),
      dive: {runs: {rbt: [run(1, 1), run(4, 1)], ascent: [], deco: [run(0, 3), run(4, 1)], breath: []}}},
  ];
  for (const {title, text, dive} of cases) {
    test(title, () => {
      const read = parseUdcfDive(7, text, parseXml);
      assert.equal(read.number, 7);
      assert.equal(read.profile, true);
      assert.equal(read.unreadable, undefined);
      for (const [field, value] of Object.entries(dive)) {
        assert.deepEqual(read[field], value, field);
      }
    });
  }

  test('a text that is not one whole dive is unreadable', () => {
    const whole = udcfDive({samples: ['<d>1.0</d>']});
    for (const text of [whole.slice(0, -20), `<repgroup>${whole}</repgroup>`, '']) {
      assert.deepEqual(parseUdcfDive(3, text, parseXml), {number: 3, profile: true, unreadable: true}, text);
    }
  });
});

describe('reading a UDDF document', () => {
  const waypoint = (depth, seconds, alarms = []) =>
    `<waypoint>${alarms.map((kind) => `<alarm>${kind}</alarm>`).join('')}<depth>${depth}</depth>` +
    `<divetime>${seconds}</divetime></waypoint>`;
  const document = ['<?xml version="1.0" encoding="UTF-8"?>',
    '<uddf xmlns="http://www.streit.cc/uddf/3.2/" version="3.2.3">',
    '<profiledata><repetitiongroup id="repetitiongroup">',
    '<dive id="dive3"><informationbeforedive><link ref="site2"/><divenumber>3</divenumber>',
    '<datetime>2001-02-03T04:05:00</datetime><surfaceintervalbeforedive><passedtime>5400</passedtime>',
    '</surfaceintervalbeforedive></informationbeforedive>',
    '<tankdata><link ref="air"/><tankpressureend>7200000.0</tankpressureend></tankdata>',
    `<samples>${waypoint('0.0', 0)}${waypoint('12.5', 20, ['deco', 'rbt'])}${waypoint('3.0', 40)}</samples>`,
    '<informationafterdive><lowesttemperature>299.15</lowesttemperature></informationafterdive></dive>',
    '<dive id="dive5"><informationbeforedive><divenumber>5</divenumber><datetime>2001-02-04T23:59:00</datetime>',
    '<surfaceintervalbeforedive><infinity/></surfaceintervalbeforedive></informationbeforedive>',
    `<samples>${waypoint('1.0', 0)}</samples></dive>`,
    '<dive id="nameless"><samples></samples></dive>',
    '</repetitiongroup></profiledata>',
    '<divesite><site id="site1"><name>Elsewhere</name></site>',
    '<site id="site2"><name>Safaga, Panorama Reef &amp; Abu Alama</name></site></divesite>', '</uddf>'].join('\r\n');

  test('dives by their number, each with its site, interval, temperature and samples', () => {
    const {dives, sites} = indexUddf(document, parseXml);
    assert.deepEqual([...dives.keys()], [3, 5]);  // a dive without a number is none of them
    assert.deepEqual([...sites], [['site1', 'Elsewhere'], ['site2', 'Safaga, Panorama Reef & Abu Alama']]);
    const third = parseUddfDive(3, dives.get(3), sites);
    assert.deepEqual(third, {number: 3, profile: true, year: 2001, month: 2, day: 3, hour: 4, minute: 5,
      place: 'Safaga, Panorama Reef & Abu Alama', interval: 90, temperature: 299.15 - 273.15, endPressure: 72,
      samples: [{depth: 0, minutes: 0, alarms: []}, {depth: 12.5, minutes: 1 / 3, alarms: ['deco', 'rbt']},
        {depth: 3, minutes: 2 / 3, alarms: []}],
      minutes: 2 / 3, greatest: 12.5, runs: {rbt: [run(1, 1)], ascent: [], deco: [run(1, 1)], breath: []}});
    // No site, no surface interval, no temperature, no tank.
    assert.deepEqual(parseUddfDive(5, dives.get(5), sites), {number: 5, profile: true, year: 2001, month: 2, day: 4,
      hour: 23, minute: 59, place: '', interval: null, temperature: NaN, endPressure: 0,
      samples: [{depth: 1, minutes: 0, alarms: []}], minutes: 0, greatest: 1, runs: noRuns});
  });

  test('a document that is not well-formed has no dives and no sites', () => {
    const {dives, sites} = indexUddf(document.slice(0, document.indexOf('<divesite>')), parseXml);
    assert.equal(dives.size, 0);
    assert.equal(sites.size, 0);
  });
});

// The logbooks the Linux programs convert for the comparison: the example
// and the fuzzing seeds that give a document (an early end gives none).
const logbooks = [{name: 'dives.log', file: exampleLogbook},
  ...['deep-dive.log', 'marks.log', 'no-profile-then-profile.log', 'one-dive-german.log', 'odd-headers.log']
      .map((name) => ({name, file: path.join(sourceDir, 'fuzz/corpus', name)}))];

describe('the Linux programs\' documents read back as the page reads them', () => {
  for (const {name, file} of logbooks) {
    test(name, async () => {
      const udcf = runProgram(file, name, true);
      const uddf = runProgram(file, name, true, uddfProgramPath);
      assert.equal(udcf.exitCode, 0, udcf.stderr.toString());
      assert.equal(uddf.exitCode, 0, uddf.stderr.toString());
      const expected = readDocument(udcf.document);
      assert.ok(expected.size > 0);

      // Each dive's text by where it lies in the document's bytes, as the
      // page has it from the converter's marks.
      const udcfOutcome = {format: 'udcf', blob: new Blob([udcf.document])};
      const uddfOutcome = {format: 'uddf', blob: new Blob([uddf.document])};
      let uddfParses = 0;
      const parseUddf = (text) => {
        uddfParses += 1;
        return parseXml(text);
      };
      const bytes = udcf.document;
      let from = bytes.indexOf('  <dive>\r\n');
      const marks = [from];
      for (const [number, oracle] of expected) {
        const to = bytes.indexOf('</dive>\r\n', from) + '</dive>\r\n'.length;
        const records = {udcf: await readDive(udcfOutcome, {number, from, to}, parseXml),
          uddf: await readDive(uddfOutcome, {number}, parseUddf)};
        // The UDDF document holds each alarm where it goes off.
        const oracles = {udcf: oracle, uddf: alarmsAtOnset(oracle)};
        for (const [format, record] of Object.entries(records)) {
          const where = `${format} dive ${number}`;
          assert.deepEqual(diveCells(record, texts.en), expectedCells(oracles[format]), where);
          assert.deepEqual(record.samples.map(({depth, alarms}) => ({depth, alarms})), oracles[format].samples,
              where);
          record.samples.forEach((sample, index) => assert.equal(sample.minutes, index * 20 / 60, where));
        }
        from = bytes.indexOf('  <dive>\r\n', to);
        marks.push(to);
      }
      assert.equal(from, -1, 'a dive the tests\' reading did not see');
      // The list's reading, several dives at a time, gives the same values.
      const listed = [];
      for await (const records of readUdcfDives(new Blob([udcf.document]), marks, parseXml)) {
        listed.push(...records);
      }
      assert.deepEqual(listed.map((record) => diveCells(record, texts.en)),
          [...expected.values()].map((oracle) => expectedCells(oracle)));
      assert.deepEqual([...(await uddfOutcome.uddf).dives.keys()], [...expected.keys()]);
      assert.equal(uddfParses, 1, 'the UDDF document is parsed once for all its dives');
    });
  }
});

describe('the values as the list shows them', () => {
  const dive = {year: 600, month: 3, day: 7, hour: 9, minute: 5, place: 'Cala & <Iris>', greatest: 30,
    minutes: 41.66666666666667, temperature: 25.000000000000025, endPressure: 153, interval: 95,
    runs: {rbt: [run(3, 1), run(9, 2)], ascent: [], deco: [run(40, 31)], breath: [run(5, 1)]}};
  const cases = [
    {language: 'en', dive, cells: {date: '0600-03-07', time: '09:05', place: 'Cala & <Iris>', depth: '30.0',
      duration: '42', temperature: '25', pend: '153', interval: '1:35',
      alarms: 'RBT\u00a02×\u00a01:00, deco\u00a01×\u00a010, breath\u00a01×\u00a00:20'}},
    // Under ten minutes m:ss; an interval under an hour and of a day.
    {language: 'de', dive: {...dive, interval: null, runs: noRuns, greatest: 7.25, temperature: -0.04,
      minutes: 7 + 2 / 3},
    cells: {date: '0600-03-07', time: '09:05', place: 'Cala & <Iris>', depth: '7.3', duration: '7:40',
      temperature: '0', pend: '153', interval: 'keine', alarms: 'keine'}},
    {language: 'de', dive: {...dive, year: 2004, month: 12, day: 31, hour: 23, minute: 59, interval: 1440,
      minutes: 9 + 59 / 60, runs: {...noRuns, ascent: [run(0, 1), run(2, 1), run(7, 1)]}},
    cells: {date: '2004-12-31', time: '23:59', place: 'Cala & <Iris>', depth: '30.0', duration: '9:59',
      temperature: '25', pend: '153', interval: '24:00', alarms: 'Aufstieg\u00a03×\u00a01:00'}},
    {language: 'en', dive: {...dive, interval: 7, minutes: 10}, cells: {date: '0600-03-07', time: '09:05',
      place: 'Cala & <Iris>', depth: '30.0', duration: '10', temperature: '25', pend: '153', interval: '0:07',
      alarms: 'RBT\u00a02×\u00a01:00, deco\u00a01×\u00a010, breath\u00a01×\u00a00:20'}},
  ];
  for (const {language, dive: values, cells} of cases) {
    test(`${cells.date} ${cells.alarms} (${language})`, () => {
      assert.deepEqual(diveCells(values, textsFor(language)), cells);
    });
  }

  test('one decimal, rounded half up, without a trailing zero', () => {
    for (const [number, text] of [[0, '0'], [20, '20'], [0.05, '0.1'], [12.25, '12.3'], [2 / 3, '0.7'],
      [99.96, '100'], [-1.25, '-1.2'], [0.6000000000000001, '0.6']]) {
      assert.equal(oneDecimal(number), text, String(number));
    }
  });
});

describe('the profile\'s axis steps', () => {
  test('a step is 1, 2 or 5 times a power of ten, the first at least the range over the count', () => {
    for (const [range, count, step] of [[10, 5, 2], [7, 5, 2], [30, 5, 10], [50, 5, 10], [51, 5, 20], [1, 5, 0.2],
      [45, 3, 20], [100, 4, 50], [250, 9, 50], [1, 9, 0.2], [0.3, 3, 0.1]]) {
      assert.equal(tickStep(range, count), step, `${range} over ${count}`);
    }
  });

  test('the axes of a dive', () => {
    const cases = [
      // 9 ticks wanted over 654 px: 37 min in steps of 5 to 40; 28.4 m in steps of 10 to 30.
      {minutes: 37, greatest: 28.4, width: 654, time: [0, 5, 10, 15, 20, 25, 30, 35, 40], depth: [0, 10, 20, 30]},
      // A dive under a minute still has an axis of one minute; a depth of 0
      // has one step.
      {minutes: 0.5, greatest: 0.9, width: 654, time: [0, 0.2, 0.4, 0.6, 0.8, 1], depth: [0, 0.2, 0.4, 0.6, 0.8, 1]},
      {minutes: 3, greatest: 0, width: 654, time: [0, 0.5, 1, 1.5, 2, 2.5, 3], depth: [0, 0.2]},
      // 15 ticks wanted: the sum of fifteen steps of 0.2 lies just past the
      // end of 3, and is its tick all the same.
      {minutes: 2.9, greatest: 0.9, width: 1050, time: [0, 0.2, 0.4, 0.6, 0.8, 1, 1.2, 1.4, 1.6, 1.8, 2, 2.2, 2.4, 2.6,
        2.8, 3], depth: [0, 0.2, 0.4, 0.6, 0.8, 1]},
      // A narrow picture wants at least 3 ticks.
      {minutes: 60, greatest: 40, width: 100, time: [0, 20, 40, 60], depth: [0, 10, 20, 30, 40]},
      {minutes: 61, greatest: 40.1, width: 100, time: [0, 50, 100], depth: [0, 10, 20, 30, 40, 50]},
    ];
    for (const {minutes, greatest, width, time, depth} of cases) {
      const axes = profileAxes(minutes, greatest, width);
      const where = `${minutes} min, ${greatest} m, ${width} px`;
      assert.deepEqual(axes.time.ticks.map(oneDecimal), time.map(String), where);
      assert.deepEqual(axes.depth.ticks.map(oneDecimal), depth.map(String), where);
      assert.equal(axes.time.end, time[time.length - 1], where);
      assert.equal(oneDecimal(axes.depth.end), String(depth[depth.length - 1]), where);
    }
  });

  test('over any dive, the axes end at the first tick past its length and depth', () => {
    for (let minutes = 0.25; minutes < 400; minutes *= 1.37) {
      for (const greatest of [0, 0.4, 3.3, 9.9, 10, 10.1, 47, 99.5]) {
        for (const width of [266, 400, 654, 1100]) {
          const axes = profileAxes(minutes, greatest, width);
          const where = `${minutes} min, ${greatest} m, ${width} px`;
          for (const [axis, value] of [[axes.time, Math.max(minutes, 1)], [axes.depth, greatest]]) {
            assert.ok(axis.end >= value - 1e-9, where);
            assert.ok(axis.end - axis.step < Math.max(value, 1e-9), where);
            assert.ok(Math.abs(axis.ticks[axis.ticks.length - 1] - axis.end) < 1e-6, where);
            axis.ticks.forEach((tick, index) => assert.ok(Math.abs(tick - index * axis.step) < 1e-6, where));
          }
          // About the number of ticks the width asks for: a step is at most
          // 2.5 times the range over that number.
          const wanted = Math.max(3, Math.floor(width / 70));
          assert.ok(axes.time.ticks.length - 1 >= wanted / 2.5 - 1e-9, where);
          assert.ok(axes.time.ticks.length <= wanted + 2, where);
        }
      }
    }
  });
});

describe('the texts', () => {
  const shape = (language) => Object.fromEntries(Object.entries(texts[language]).map(([key, text]) =>
    [key, typeof text === 'function' ? `function of ${text.length}` :
      Array.isArray(text) ? `${text.length} items` : typeof text === 'object' ? Object.keys(text) : typeof text]));

  test('both languages have the same texts, each of the same kind', () => {
    assert.deepEqual(shape('de'), shape('en'));
    assert.equal(textsFor('fr'), texts.en);
    assert.equal(textsFor('de'), texts.de);
  });

  test('every fixed text of the page, every alarm and every column of the table has its words', () => {
    const html = fs.readFileSync(path.join(sourceDir, 'web/index.html'), 'utf8');
    const keys = [...html.matchAll(/data-text="(\w+)"/g)].map((match) => match[1]);
    assert.ok(keys.length > 5);
    const cellFields = Object.keys(diveCells({year: 1, month: 1, day: 1, hour: 0, minute: 0, place: '', greatest: 0,
      minutes: 0, temperature: 0, endPressure: 0, interval: null, runs: noRuns}, texts.en));
    for (const language of ['de', 'en']) {
      const s = texts[language];
      for (const key of keys) {
        assert.equal(typeof s[key], 'string', `${language} ${key}`);
      }
      assert.deepEqual(Object.keys(s.alarmShort), alarmKinds, language);
      assert.deepEqual(Object.keys(s.alarmLegend), alarmKinds, language);
      assert.deepEqual(Object.keys(s.listColumns), ['number', ...cellFields], language);
    }
  });
});

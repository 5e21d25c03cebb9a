// The page's modules that need no page, in Node: the values as the list
// shows them, the profile's axis steps, and the texts of both languages.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';

import {withDocumentChoice} from '../../web/document_choice.mjs';
import {combinedLogbookName, convertFile, convertTogether} from '../../web/src/conversion.mjs';
import {diveCells, oneDecimal, profileAxes, tickStep} from '../../web/src/format.mjs';
import {diveListCsv, kCsvColumns} from '../../web/src/spreadsheet.mjs';
import {texts, textsFor} from '../../web/src/texts.mjs';
import {readCsv, sourceDir} from './support.mjs';

// The kinds of alarm as the converter names them, in its order (module.alarmKinds()).
const alarmKinds = ['rbt', 'ascent', 'deco', 'breath'];
const noRuns = {rbt: [], ascent: [], deco: [], breath: []};
const run = (onset, length) => ({onset, length});

describe('the values as the list shows them', () => {
  // A dive of the converter's list.
  const dive = {start: '0600-03-07T09:05', profile: true, place: 'Cala & <Iris>', greatestDepth: '30.0', duration: 2500,
    temperature: 25.000000000000025, endPressure: 153, surfaceInterval: 95,
    alarms: {rbt: [run(3, 1), run(9, 2)], ascent: [], deco: [run(40, 31)], breath: [run(5, 1)]}};
  const cases = [
    {language: 'en', dive, cells: {date: '0600-03-07', time: '09:05', place: 'Cala & <Iris>', depth: '30.0',
      duration: '42', temperature: '25', pend: '153', interval: '1:35',
      alarms: 'RBT\u00a02×\u00a01:00, deco\u00a01×\u00a010:20, breath\u00a01×\u00a00:20'}},
    // Under ten minutes m:ss; an interval under an hour and of a day.
    {language: 'de', dive: {...dive, surfaceInterval: null, alarms: noRuns, greatestDepth: '7.3', temperature: -0.04,
      duration: 460},
    cells: {date: '0600-03-07', time: '09:05', place: 'Cala & <Iris>', depth: '7.3', duration: '7:40',
      temperature: '0', pend: '153', interval: 'keine', alarms: 'keine'}},
    {language: 'de', dive: {...dive, start: '2004-12-31T23:59', surfaceInterval: 1440, duration: 599,
      alarms: {...noRuns, ascent: [run(0, 1), run(2, 1), run(7, 1)]}},
    cells: {date: '2004-12-31', time: '23:59', place: 'Cala & <Iris>', depth: '30.0', duration: '9:59',
      temperature: '25', pend: '153', interval: '24:00', alarms: 'Aufstieg\u00a03×\u00a01:00'}},
    {language: 'en', dive: {...dive, surfaceInterval: 7, duration: 600}, cells: {date: '0600-03-07', time: '09:05',
      place: 'Cala & <Iris>', depth: '30.0', duration: '10', temperature: '25', pend: '153', interval: '0:07',
      alarms: 'RBT\u00a02×\u00a01:00, deco\u00a01×\u00a010:20, breath\u00a01×\u00a00:20'}},
    // A year past 9999; a dive without profile, and one cut before its place.
    {language: 'en', dive: {...dive, start: '47534-06-16T09:14'}, cells: {date: '47534-06-16', time: '09:14',
      place: 'Cala & <Iris>', depth: '30.0', duration: '42', temperature: '25', pend: '153', interval: '1:35',
      alarms: 'RBT\u00a02×\u00a01:00, deco\u00a01×\u00a010:20, breath\u00a01×\u00a00:20'}},
    {language: 'en', dive: {start: '1996-09-21T10:30', profile: false, place: 'Reef', greatestDepth: null,
      duration: null, temperature: null, endPressure: null, surfaceInterval: null, alarms: null},
    cells: {date: '1996-09-21', time: '10:30', place: 'Reef', depth: '', duration: ''}},
    {language: 'en', dive: {start: '1996-09-21T10:30', profile: false, place: null, greatestDepth: null},
      cells: {date: '1996-09-21', time: '10:30', place: '', depth: '', duration: ''}},
  ];
  for (const {language, dive: values, cells} of cases) {
    test(`${cells.date} ${cells.alarms ?? 'no profile'} (${language})`, () => {
      assert.deepEqual(diveCells(values, textsFor(language), 20), cells);
    });
  }

  test('one decimal, rounded half up, without a trailing zero', () => {
    for (const [number, text] of [[0, '0'], [20, '20'], [0.05, '0.1'], [12.25, '12.3'], [2 / 3, '0.7'],
      [99.96, '100'], [-1.25, '-1.2'], [0.6000000000000001, '0.6']]) {
      assert.equal(oneDecimal(number), text, String(number));
    }
  });
});

describe('the list as a spreadsheet', () => {
  // Dives of the converter's list: one with every value, copies in two
  // logbooks, one cut off, and places that a CSV field must quote.
  const copy = (name, number) => ({logbook: 0, name, number});
  const whole = {start: '1996-07-14T08:55', profile: true, cut: false, number: 3, place: 'Safaga, Panorama Reef',
    copies: [copy('dives.log', 3), copy('later.log', 1)], cutCopies: [], greatestDepth: '34.2', duration: 2280,
    temperature: 25.04, endPressure: 40, surfaceInterval: 1103, altitude: 900,
    alarms: {rbt: [run(3, 1), run(9, 2)], ascent: [], deco: [run(40, 51)], breath: []},
    workloadMarks: [{sample: 18, mark: 2}, {sample: 21, mark: 4}]};
  const short = {...whole, number: 4, place: 'Lone\nline feed', copies: [copy('dives.log', 5)], duration: 460,
    surfaceInterval: null, altitude: 0, alarms: noRuns, workloadMarks: []};
  const bare = {start: '1996-07-14T14:10', profile: false, cut: false, number: null, copies: [copy('dives.log', 4)],
    cutCopies: [], greatestDepth: null, duration: null, temperature: null, endPressure: null, surfaceInterval: null,
    altitude: null, alarms: null, workloadMarks: null};
  const places = ['Reef, north', 'The "Canyon"', 'two\r\nlines', '=HYPERLINK("http://x")', '-5 m wall', '@home',
    'Walchensee, Galerie'];
  const dives = [whole, short, ...places.map((place) => ({...bare, place})),
    {...bare, place: null, start: null, cut: true, copies: [], cutCopies: [copy('cut.log', 6)]}];

  test('RFC 4180 with a byte-order mark and CR LF, every place as it is, formulas defused', () => {
    const text = diveListCsv(dives, texts.en, 20);
    assert.equal(text[0], '\ufeff');
    assert.ok(text.endsWith('\r\n'));
    const records = readCsv(text.slice(1));
    assert.deepEqual(records[0], kCsvColumns.map((column) => texts.en.csvColumns[column]));
    assert.equal(records.length, dives.length + 1);
    assert.ok(records.every((record) => record.length === kCsvColumns.length));
    assert.deepEqual(records.slice(1).map((record) => record[3]), ['Safaga, Panorama Reef', 'Lone\nline feed',
      'Reef, north', 'The "Canyon"', 'two\r\nlines', '\'=HYPERLINK("http://x")', '\'-5 m wall', '\'@home',
      'Walchensee, Galerie', '']);
    // A field is quoted where it must be, and only there.
    for (const field of [',"The ""Canyon""",', ',"Lone\nline feed",', ',"two\r\nlines",', ',1996-07-14,14:10,']) {
      assert.ok(text.includes(field), JSON.stringify(field));
    }
  });

  test('each value as the list gives it, minutes and numbers with a dot, empty where the list has none', () => {
    const records = readCsv(diveListCsv(dives, texts.de, 20).slice(1));
    assert.deepEqual(records[0].slice(0, 5), ['Nr.', 'Datum', 'Zeit', 'Ort', 'Logbücher']);
    assert.deepEqual(records[1], ['3', '1996-07-14', '08:55', 'Safaga, Panorama Reef',
      'dives.log, Tauchgang\u00a03; later.log, Tauchgang\u00a01', '34.2', '38', '25', '40', '1103', '900',
      '1:00 (0:20); 3:00 (0:40)', '', '13:20 (17:00)', '', '6:00 (2); 7:00 (4)']);
    // Under ten minutes the duration to two decimals; no surface interval, no alarm: empty.
    assert.deepEqual(records[2].slice(5), ['34.2', '7.67', '25', '40', '', '0', '', '', '', '', '']);
    assert.deepEqual(records[3], ['', '1996-07-14', '14:10', 'Reef, north', 'dives.log, Tauchgang\u00a04',
      ...Array(11).fill('')]);
    assert.deepEqual(records.at(-1).slice(0, 5), ['', '', '', '', 'cut.log, Tauchgang\u00a06']);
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
    const cellFields = Object.keys(diveCells({start: '0001-01-01T00:00', profile: true, place: '', greatestDepth: '0.0',
      duration: 0, temperature: 0, endPressure: 0, surfaceInterval: null, alarms: noRuns}, texts.en, 20));
    for (const language of ['de', 'en']) {
      const s = texts[language];
      for (const key of keys) {
        assert.equal(typeof s[key], 'string', `${language} ${key}`);
      }
      assert.deepEqual(Object.keys(s.alarmShort), alarmKinds, language);
      assert.deepEqual(Object.keys(s.alarmLegend), alarmKinds, language);
      assert.deepEqual(Object.keys(s.listColumns), ['number', ...cellFields], language);
      assert.deepEqual(Object.keys(s.csvColumns), kCsvColumns, language);
    }
  });
});

describe('a kind of document the converter adds to its list', () => {
  // As documentKinds() would list it beside the two of today.
  const kind = {format: 'sdx', name: 'SDX', extension: 'sdx', program: 'kolvenbrisander-sdx'};
  const kinds = [kind, {format: 'udcf', name: 'UDCF', extension: 'udc', program: 'kolvenbrisander'}];
  // A converter whose document, of `documentLength` bytes, reaches the page a byte short, so that
  // the page says which program's document it could not keep.
  const shortOfAByte = {
    convertLogbook: ({onDocumentBlock}) => (onDocumentBlock(new Uint8Array(3)),
    {exitCode: 0, documentName: 'dives.sdx', documentLength: 4, diveMarks: []}),
    combineLogbooks: ({onDocumentBlock}) => (onDocumentBlock(new Uint8Array(3)),
    {dives: [], exitCode: 0, documentName: 'dives-all-2.sdx', documentLength: 4}),
  };

  test('is offered by its name and extension, and its documents named by them, with nothing else told', async () => {
    const html = withDocumentChoice(fs.readFileSync(path.join(sourceDir, 'web/index.html'), 'utf8'), kinds);
    assert.deepEqual([...html.matchAll(/<option value="(\w+)"( selected)?>([^<]*)<\/option>/g)]
        .filter((option) => option[1] !== 'de' && option[1] !== 'en').map((option) => option.slice(1)),
    [['sdx', ' selected', 'SDX (.sdx)'], ['udcf', undefined, 'UDCF (.udc)']]);
    assert.equal(combinedLogbookName(kind, new Set()), 'dives-all.log');
    assert.equal(combinedLogbookName(kind, new Set(['dives-all.sdx'])), 'dives-all-2.log');
    const together = await convertTogether(shortOfAByte, [], 'dives-all-2.log', true, kind);
    assert.deepEqual([together.wanted, together.notKept.program], ['dives-all-2.sdx', 'kolvenbrisander-sdx']);
    const outcome = await convertFile(shortOfAByte, {name: 'dives.log'}, false, {bytes: new Uint8Array(0)}, true, kind);
    assert.deepEqual([outcome.notKept.name, outcome.notKept.program, outcome.format],
        ['dives.sdx', 'kolvenbrisander-sdx', 'sdx']);
  });
});

// The list of dives as a spreadsheet: CSV as RFC 4180 has it (fields
// separated by commas, records ended by CR LF, a field holding a comma, a
// quote or a line break in quotes, its quotes doubled), in UTF-8 with a
// byte-order mark, by which spreadsheet programs tell UTF-8 from their local
// code page. Nothing here touches the page.
import {heldIn} from './dive_list.mjs';
import {clockText, oneDecimal, startCells} from './format.mjs';

// The columns, in their order: the keys of the header's texts.
export const kCsvColumns = ['number', 'date', 'time', 'place', 'logbooks', 'depth', 'duration', 'temperature',
  'pend', 'interval', 'altitude', 'rbt', 'ascent', 'deco', 'breath', 'workload'];

// A field as the file holds it. A text that a spreadsheet would take for a
// formula (it begins with =, +, -, @, a tab or a carriage return) gets a
// leading apostrophe, so that opening the file runs nothing a logbook says.
function csvField(value, text = false) {
  let field = String(value);
  if (text && /^[=+\-@\t\r]/.test(field)) {
    field = `'${field}`;
  }
  return /[",\r\n]/.test(field) ? `"${field.replaceAll('"', '""')}"` : field;
}

// Minutes as a number with a dot as the decimal separator: whole minutes
// from ten minutes on, as the list shows a duration, and to two decimals
// below, where the list shows minutes and seconds.
function minutesOf(seconds) {
  return seconds < 600 ? String(Math.round(seconds / 60 * 100) / 100) : String(Math.round(seconds / 60));
}

// The row of a dive of the converter's list (an entry of combineLogbooks'
// dives), by column; each sample `sampleSeconds` long.
function rowOf(dive, s, sampleSeconds) {
  const {date, time} = startCells(dive.start);
  const row = {number: dive.number ?? '', date, time, place: dive.place ?? '', logbooks: heldIn(dive, s)};
  if (!dive.profile) {
    return row;
  }
  // Each stretch of an alarm: when it began and how long it lasted, m:ss.
  const stretches = (kind) => dive.alarms[kind].map((stretch) =>
    `${clockText(stretch.onset * sampleSeconds)} (${clockText(stretch.length * sampleSeconds)})`).join('; ');
  return {
    ...row,
    depth: dive.greatestDepth,
    duration: minutesOf(dive.duration),
    temperature: oneDecimal(dive.temperature),
    pend: oneDecimal(dive.endPressure),
    interval: dive.surfaceInterval === null ? '' : String(dive.surfaceInterval),
    altitude: String(dive.altitude),
    rbt: stretches('rbt'),
    ascent: stretches('ascent'),
    deco: stretches('deco'),
    breath: stretches('breath'),
    workload: dive.workloadMarks.map((mark) => `${clockText(mark.sample * sampleSeconds)} (${mark.mark})`).join('; '),
  };
}

// The file's first line: the byte-order mark and the header, in the texts `s`.
export function csvHeader(s) {
  return `\ufeff${kCsvColumns.map((column) => csvField(s.csvColumns[column], true)).join(',')}\r\n`;
}

// The records of the listed `dives`, each ended by CR LF: one for each row
// of the list, in its order.
export function csvRecords(dives, s, sampleSeconds) {
  return dives.map((dive) => {
    const row = rowOf(dive, s, sampleSeconds);
    return `${kCsvColumns.map((column) => csvField(row[column] ?? '', column === 'place' ||
      column === 'logbooks')).join(',')}\r\n`;
  }).join('');
}

// The whole text of the file for the listed `dives`, its header in the texts `s`.
export function diveListCsv(dives, s, sampleSeconds) {
  return csvHeader(s) + csvRecords(dives, s, sampleSeconds);
}

// The values the page shows, as text: a dive's cells in the table, and the
// steps of the profile's axes. Nothing here touches the page.
import {alarmKinds} from './document_reading.mjs';

const pad = (number, width) => String(number).padStart(width, '0');

// A number rounded to one decimal, without a trailing ".0".
export const oneDecimal = (number) => (Math.round(number * 10) / 10).toString();

// The cells of a dive record's row in the table, by their data-field, in the
// texts `s`.
export function diveCells(dive, s) {
  const alarmWords = alarmKinds.filter((kind) => dive.alarms[kind] > 0)
      .map((kind) => `${s.alarmShort[kind]} ${dive.alarms[kind]}`);
  return {
    date: `${pad(dive.year, 4)}-${pad(dive.month, 2)}-${pad(dive.day, 2)}`,
    time: `${pad(dive.hour, 2)}:${pad(dive.minute, 2)}`,
    place: dive.place,
    depth: dive.greatest.toFixed(1),
    duration: oneDecimal(dive.minutes),
    temperature: oneDecimal(dive.temperature),
    pend: oneDecimal(dive.endPressure),
    interval: dive.interval === null ? s.noInterval : oneDecimal(dive.interval),
    alarms: alarmWords.length > 0 ? alarmWords.join(', ') : s.noAlarms,
  };
}

// A step for about `count` ticks over `range`: 1, 2 or 5 times a power of ten.
export function tickStep(range, count) {
  const rough = range / count;
  const power = 10 ** Math.floor(Math.log10(rough));
  for (const factor of [1, 2, 5, 10]) {
    if (factor * power >= rough) {
      return factor * power;
    }
  }
  return 10 * power;
}

// The ticks 0, step, 2 step ... up to `end`.
function ticks(end, step) {
  const all = [];
  for (let at = 0; at <= end + 1e-9; at += step) {
    all.push(at);
  }
  return all;
}

// The axes of the profile of a dive of `minutes` and greatest depth
// `greatest` (m), drawn `plotWidth` pixels wide: each axis's step, its end
// (the first tick at or past the dive's length or depth, at least one step),
// and its ticks.
export function profileAxes(minutes, greatest, plotWidth) {
  const totalMinutes = Math.max(minutes, 1);
  const timeStep = tickStep(totalMinutes, Math.max(3, Math.floor(plotWidth / 70)));
  const timeEnd = Math.ceil(totalMinutes / timeStep) * timeStep;
  const depthStep = tickStep(Math.max(greatest, 1), 5);
  const depthEnd = Math.max(Math.ceil(greatest / depthStep), 1) * depthStep;
  return {
    time: {step: timeStep, end: timeEnd, ticks: ticks(timeEnd, timeStep)},
    depth: {step: depthStep, end: depthEnd, ticks: ticks(depthEnd, depthStep)},
  };
}

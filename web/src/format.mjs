// The values the page shows, as text: a dive's cells in the table, and the
// steps of the profile's axes. Nothing here touches the page.

const pad = (number, width) => String(number).padStart(width, '0');

// A number rounded to one decimal, without a trailing ".0".
export const oneDecimal = (number) => (Math.round(number * 10) / 10).toString();

// A length of time given in seconds as minutes and seconds, m:ss, however
// long: the alarms' stretches, all in one form.
export function clockText(seconds) {
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${pad(whole % 60, 2)}`;
}

// A length of time given in seconds, the same way everywhere on the page:
// whole minutes, or minutes and seconds (m:ss) under ten minutes.
export function durationText(seconds) {
  const whole = Math.round(seconds);
  return whole < 600 ? clockText(whole) : String(Math.round(whole / 60));
}

// A surface interval given in minutes as hours and minutes, h:mm: the same
// sixty to one as minutes and seconds.
export const intervalText = (minutes) => clockText(minutes);

// How often each kind of alarm went off in a dive and for how long in all,
// m:ss, in the texts `s`: "deco 1× 14:20, ascent 2× 0:40" (no break inside a
// kind's words); `alarms` as the converter's list gives them ({kind: [{onset,
// length}]}, its kinds in their order), each sample `sampleSeconds` long.
function alarmWords(alarms, s, sampleSeconds) {
  const words = Object.keys(alarms).filter((kind) => alarms[kind].length > 0).map((kind) => {
    const samples = alarms[kind].reduce((sum, stretch) => sum + stretch.length, 0);
    return `${s.alarmShort[kind]}\u00a0${alarms[kind].length}×\u00a0${clockText(samples * sampleSeconds)}`;
  });
  return words.length > 0 ? words.join(', ') : s.noAlarms;
}

// The list's data-onsets of a dive: "KIND:COUNT" for each kind that went off.
export function onsetCounts(alarms) {
  return Object.keys(alarms).filter((kind) => alarms[kind].length > 0)
      .map((kind) => `${kind}:${alarms[kind].length}`).join(' ');
}

// The date and time of a start "YYYY-MM-DDTHH:MM" as the list shows them.
export function startCells(start) {
  return start ? {date: start.slice(0, start.length - 6), time: start.slice(-5)} : {date: '', time: ''};
}

// The values of a dive of the converter's list (an entry of combineLogbooks'
// dives) as the list shows them, by their data-field, in the texts `s`: all
// of them for a whole dive with profile, else what the dive tells.
export function diveCells(dive, s, sampleSeconds) {
  const start = startCells(dive.start);
  if (!dive.profile) {
    return {...start, place: dive.place ?? '', depth: '', duration: ''};
  }
  return {
    ...start,
    place: dive.place,
    depth: dive.greatestDepth,
    duration: durationText(dive.duration),
    temperature: oneDecimal(dive.temperature),
    pend: oneDecimal(dive.endPressure),
    interval: dive.surfaceInterval === null ? s.noInterval : intervalText(dive.surfaceInterval),
    alarms: alarmWords(dive.alarms, s, sampleSeconds),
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

// The one list of the dives of every logbook converted together: a row for
// each distinct dive, in the order of its start, naming the logbooks that
// hold it; a row's button chooses the dive to show its profile. The rows are
// made from the converter's list of dives, which holds every value they show.
import {make} from './dom.mjs';
import {diveCells, onsetCounts, startCells} from './format.mjs';

// The fields of a row, in the list's columns after the number; those of
// `kMore` the narrow page leaves to the chosen dive's notes below its profile.
export const kFields = ['date', 'time', 'place', 'depth', 'duration', 'temperature', 'pend', 'interval', 'alarms'];
export const kMore = new Set(['time', 'temperature', 'pend', 'interval', 'alarms']);

// Where a listed dive (an entry of combineLogbooks' dives) is found: the
// first logbook holding it whole, or the one it is cut off in.
export function firstCopy(entry) {
  return entry.copies[0] || entry.cutCopies[0];
}

// The words for the logbooks holding a listed dive, each with the dive's
// number in it: "dives.log, dive 3; later.log, dive 1", and that a copy is
// cut off.
function heldIn(entry, s) {
  if (entry.cut) {
    return entry.cutCopies.map((copy) => s.inLogbook(copy.name, copy.number)).join('; ');
  }
  const words = entry.copies.map((copy) => s.inLogbook(copy.name, copy.number));
  if (entry.cutCopies.length > 0) {
    words.push(s.copyCut(entry.cutCopies.map((copy) => copy.name)));
  }
  return words.join('; ');
}

// How many of the chosen logbooks hold a listed dive, whole or cut off.
export function logbookCount(entry) {
  return entry.cut ? entry.cutCopies.length : entry.copies.length + entry.cutCopies.length;
}

// A text as nodes with a break opportunity after each dot, for file names
// that have no blank to break at.
function breakableAtDots(text) {
  return text.split(/(?<=\.)/).flatMap((part, index) => index === 0 ? [part] : [make('wbr'), part]);
}

// The distinct dives listed (entries of combineLogbooks' dives) summed up:
// how many; their time under water in all, in whole minutes; the deepest
// ({depth, number}, the depth as the list gives it; null without a profile);
// the first and the last day (YYYY-MM-DD; null where no start is known). A
// dive without profile counts, with no time and no depth.
export function diveSummary(dives) {
  let seconds = 0;
  let deepest = null;
  for (const dive of dives) {
    seconds += dive.duration ?? 0;
    if (dive.greatestDepth !== null && (deepest === null || Number(dive.greatestDepth) > Number(deepest.depth))) {
      deepest = {depth: dive.greatestDepth, number: dive.number};
    }
  }
  const days = dives.filter((dive) => dive.start).map((dive) => startCells(dive.start).date);
  return {dives: dives.length, minutes: Math.round(seconds / 60), deepest, first: days[0] ?? null,
    last: days[days.length - 1] ?? null};
}

// What a row without the values of a dive with profile says instead.
function noteFor(entry, s) {
  if (entry.cut) {
    return s.cutDive(firstCopy(entry).name);
  }
  return entry.profile ? null : s.noProfile;
}

// The list in the texts `s`, each sample of a dive `sampleSeconds` long:
// its box, add(rows), which appends rows ({entry}: a dive of the converter's
// list), and choose(row). onChoose(row) is called when a row is chosen.
export function diveList(s, sampleSeconds, onChoose) {
  const columns = ['number', ...kFields.filter((field) => field !== 'time')];
  const figures = new Set(['number', 'depth', 'duration', 'temperature', 'pend', 'interval']);
  const header = make('tr', {}, columns.map((field) => make('th', {scope: 'col', text: s.listColumns[field],
    className: [kMore.has(field) && 'more', figures.has(field) && 'figure', field === 'alarms' && 'alarms']
        .filter(Boolean).join(' ')})));
  const body = make('tbody');
  const rows = [];
  let chosen = null;

  const choose = (row) => {
    if (chosen) {
      chosen.element.classList.remove('chosen');
      chosen.button.setAttribute('aria-pressed', 'false');
      chosen.button.tabIndex = -1;
    }
    chosen = row;
    row.element.classList.add('chosen');
    row.button.setAttribute('aria-pressed', 'true');
    row.button.tabIndex = 0;
    onChoose(row);
  };

  const makeRow = (row) => {
    const {entry} = row;
    const copy = firstCopy(entry);
    // A dive in no document has no number: a dash stands in its place.
    const button = make('button', {type: 'button', className: 'choose', 'aria-label': s.showDive(entry.number,
      s.inLogbook(copy.name, copy.number)), 'aria-pressed': 'false', tabIndex: -1},
    [entry.number === null ? make('span', {'aria-hidden': 'true', text: '–'}) : String(entry.number)]);
    const element = make('tr', {'data-dive': String(copy.number), 'data-logbook': copy.name,
      'data-copies': String(entry.cut ? 1 : entry.copies.length), 'data-start': entry.start ?? ''},
    [make('th', {scope: 'row'}, [button])]);
    if (entry.number !== null) {
      element.dataset.number = String(entry.number);
    }
    if (entry.cut) {
      element.dataset.cut = '';
    }
    const values = diveCells(entry, s, sampleSeconds);
    const note = noteFor(entry, s);
    if (note !== null) {
      element.dataset.profile = 'none';
    }
    element.append(make('td', {className: 'when'}, [make('span', {'data-field': 'date', text: values.date}), ' ',
      make('span', {'data-field': 'time', className: 'time', text: values.time})]));
    const count = logbookCount(entry);
    element.append(make('td', {className: 'where'}, [make('span', {'data-field': 'place', text: values.place}),
      make('span', {className: 'held-in'}, [
        ...(count > 1 ? [make('strong', {className: 'logbook-count', text: s.inLogbooks(count)}), ' '] : []),
        ...breakableAtDots(heldIn(entry, s))])]));
    if (note !== null) {
      // No values to show: the note takes their columns, those the narrow
      // page shows or all of them.
      element.append(make('td', {colSpan: 2, className: 'no-profile narrow', 'data-note': '', text: note}),
          make('td', {colSpan: 6, className: 'no-profile wide', 'data-note': '', text: note}));
    } else {
      for (const field of ['depth', 'duration']) {
        element.append(make('td', {'data-field': field, className: 'number', text: values[field]}));
      }
      for (const field of ['temperature', 'pend', 'interval']) {
        element.append(make('td', {'data-field': field, className: 'more number', text: values[field]}));
      }
      element.append(make('td', {'data-field': 'alarms', className: 'more',
        'data-onsets': onsetCounts(entry.alarms), text: values.alarms}));
    }
    element.addEventListener('click', () => choose(row));
    row.element = element;
    row.button = button;
    row.values = values;
    row.note = note;
    return element;
  };

  const add = (more) => {
    const fragment = document.createDocumentFragment();
    for (const row of more) {
      row.index = rows.length;
      rows.push(row);
      fragment.append(makeRow(row));
    }
    body.append(fragment);
    if (!chosen && rows.length > 0) {
      rows[0].button.tabIndex = 0;  // the list is reached by Tab before a dive is chosen
    }
  };

  // Up and down move through the dives as through a list.
  body.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') {
      return;
    }
    const element = event.target.closest('tr');
    const next = event.key === 'ArrowDown' ? element.nextElementSibling : element.previousElementSibling;
    if (next) {
      event.preventDefault();
      next.querySelector('button').focus();
      next.click();
    }
  });
  const table = make('table', {}, [make('caption', {text: s.listCaption}), make('thead', {}, [header]), body]);
  const box = make('div', {className: 'list-box', role: 'region', 'aria-label': s.listCaption,
    'data-dive-list': ''}, [table]);
  return {box, add, choose, rows};
}

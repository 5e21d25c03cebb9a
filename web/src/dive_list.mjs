// The one list of the dives of every logbook converted together: a row for
// each distinct dive, in the order of its start, naming the logbooks that
// hold it; a row's button chooses the dive to show its profile. The rows are
// made from the converter's list of dives, which holds every value they show.
import {make} from './dom.mjs';
import {diveCells, onsetCounts, startCells} from './format.mjs';

// The fields of a row, in the list's columns after the number; those of
// `kMore` the narrow page leaves to the chosen dive's notes below its profile.
export const kFields = ['date', 'time', 'place', 'depth', 'duration', 'temperature', 'pend', 'interval', 'alarms'];
const kMore = new Set(['time', 'temperature', 'pend', 'interval', 'alarms']);

// Where a listed dive (an entry of combineLogbooks' dives) is found: the
// first logbook holding it whole, or the one it is cut off in.
function firstCopy(entry) {
  return entry.copies[0] || entry.cutCopies[0];
}

// The words for the logbooks holding a listed dive, each with the dive's
// number in it: "dives.log, dive 3; later.log, dive 1", and that a copy is
// cut off.
export function heldIn(entry, s) {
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
function logbookCount(entry) {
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

// Up to this many dives every row is in the document; a longer list holds
// only the rows in view and some around them (its table says how many rows
// there are in aria-rowcount, each row its place in aria-rowindex), so that
// it is ready at once whatever the number of dives.
const kAllRowsUpTo = 1000;
// The rows made beyond the view on either side, so that scrolling shows made
// rows before the next ones are made.
const kRowsAround = 40;

// The list in the texts `s`, each sample of a dive `sampleSeconds` long:
// its box, show(entries), which lists the dives of the converter's list, and
// choose(row); rows, one per dive ({entry, index, dive, logbook, values,
// note, and element and button while the row is made: dive and logbook are
// its data-dive and data-logbook}). onChoose(row) is called when a row is chosen.
export function diveList(s, sampleSeconds, onChoose) {
  const columns = ['number', ...kFields.filter((field) => field !== 'time')];
  const figures = new Set(['number', 'depth', 'duration', 'temperature', 'pend', 'interval']);
  const header = make('tr', {'aria-rowindex': '1'}, columns.map((field) => make('th', {scope: 'col',
    text: s.listColumns[field], className: [kMore.has(field) && 'more', figures.has(field) && 'figure',
      field === 'alarms' && 'alarms'].filter(Boolean).join(' ')})));
  const body = make('tbody');
  const table = make('table', {}, [make('caption', {text: s.listCaption}), make('thead', {}, [header]), body]);
  const box = make('div', {className: 'list-box', role: 'region', 'aria-label': s.listCaption,
    'data-dive-list': ''}, [table]);
  const rows = [];
  // The rows whose elements are in the document, from `first` to before `last`.
  let first = 0;
  let last = 0;
  let windowed = false;
  let rowHeight = 0;  // the height of a row as the first rows made are drawn, for a windowed list
  let chosen = null;
  // The row whose button Tab reaches: the chosen one, else the first made.
  let reached = null;

  const makeRow = (row) => {
    const {entry} = row;
    // A dive in no document has no number: a dash stands in its place.
    const button = make('button', {type: 'button', className: 'choose', 'aria-label': s.showDive(entry.number,
      s.inLogbook(row.logbook, row.dive)), 'aria-pressed': String(row === chosen), tabIndex: -1},
    [entry.number === null ? make('span', {'aria-hidden': 'true', text: '–'}) : String(entry.number)]);
    const element = make('tr', {'data-dive': row.dive, 'data-logbook': row.logbook,
      'data-copies': String(entry.cut ? 1 : entry.copies.length), 'data-start': entry.start ?? '',
      'aria-rowindex': String(row.index + 2)}, [make('th', {scope: 'row'}, [button])]);
    if (entry.number !== null) {
      element.dataset.number = String(entry.number);
    }
    if (entry.cut) {
      element.dataset.cut = '';
    }
    if (row === chosen) {
      element.classList.add('chosen');
    }
    const {values, note} = row;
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
    row.element = element;
    row.button = button;
    return element;
  };

  // A row of a windowed list standing in for the rows not made before or after
  // the made ones, as high as they would be.
  const spacer = (count) => {
    const cell = make('td', {colSpan: columns.length});
    cell.style.cssText = `height: ${count * rowHeight}px; padding: 0; border: 0`;
    return make('tr', {className: 'spacer', 'aria-hidden': 'true'}, [cell]);
  };

  // The chosen row while it is made, else the first in view (a long list
  // scrolled away from the chosen dive: Tab is not to jump back to a row out
  // of sight), else the first made; `known`: what madeInView() gives now,
  // where the caller has it already.
  const setReached = (known = undefined) => {
    const made = (row) => row && row.element && row.index >= first && row.index < last;
    const seen = windowed && !made(chosen) ? known ?? madeInView() : null;
    const next = made(chosen) ? chosen : rows[seen ? seen[0] : first];
    if (reached && reached !== next && reached.button) {
      reached.button.tabIndex = -1;
    }
    reached = next ?? null;
    if (reached && reached.button) {
      reached.button.tabIndex = 0;
    }
  };

  // Makes the rows from `from` to before `to` (and forgets the others' elements);
  // a dive's button that had the focus and is made again has it again.
  const render = (from, to) => {
    const focused = document.activeElement && body.contains(document.activeElement) ?
      document.activeElement.closest('tr[data-dive]') : null;
    const focusedIndex = focused ? Number(focused.getAttribute('aria-rowindex')) - 2 : null;
    for (let index = first; index < last; index++) {
      rows[index].element = null;
      rows[index].button = null;
    }
    first = from;
    last = to;
    const fragment = document.createDocumentFragment();
    if (windowed) {
      fragment.append(spacer(first));
    }
    for (let index = first; index < last; index++) {
      fragment.append(makeRow(rows[index]));
    }
    if (windowed) {
      fragment.append(spacer(rows.length - last));
    }
    body.replaceChildren(fragment);
    setReached();
    if (focusedIndex !== null && focusedIndex >= first && focusedIndex < last) {
      rows[focusedIndex].button.focus({preventScroll: true});
    }
  };

  // The rows a windowed list makes for where its box is scrolled to.
  const rowsInView = () => {
    const top = Math.max(0, box.scrollTop - header.offsetHeight);
    const inView = Math.ceil((box.clientHeight || window.innerHeight) / rowHeight);
    const from = Math.max(0, Math.floor(top / rowHeight) - kRowsAround);
    return [from, Math.min(rows.length, from + inView + 2 * kRowsAround)];
  };

  // The part of the box the rows are seen in: below the heading, whose cells
  // stay at its top, and above its bottom.
  const view = () => ({top: header.cells[0].getBoundingClientRect().bottom,
    bottom: Math.min(box.getBoundingClientRect().bottom, window.innerHeight)});

  // The first and the last made row drawn in view, or null where the view
  // shows none of them (the box was scrolled far at once).
  const madeInView = () => {
    const {top, bottom} = view();
    let seen = null;
    for (let index = first; index < last; index++) {
      const rect = rows[index].element.getBoundingClientRect();
      if (rect.bottom > top && rect.top < bottom) {
        seen = seen ? [seen[0], index] : [index, index];
      } else if (seen) {
        break;
      }
    }
    return seen;
  };

  // Rows are as high as their place and notes make them, not all alike: where
  // the view shows made rows, the rows are made anew around those once the
  // view nears the end of the made ones, and the box is scrolled by what the
  // rows above them differ from the height reckoned for them, so that what is
  // in view stays where it was. Only a view far from every made row is
  // placed by the reckoned height. Gives what madeInView() gives where it
  // leaves the rows and the scrolling as they are.
  const follow = () => {
    const seen = madeInView();
    if (seen === null) {
      // Scrolled to the end, the box shows the last dive, however high the
      // rows made there are.
      const atEnd = box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
      const [from, to] = rowsInView();
      if (from !== first || to !== last) {
        render(from, to);
      }
      if (atEnd) {
        box.scrollTop = box.scrollHeight;
      }
      return;
    }
    const [top, bottom] = seen;
    const margin = kRowsAround / 2;
    if ((first === 0 || top - first >= margin) && (last === rows.length || last - 1 - bottom >= margin)) {
      return seen;
    }
    const before = rows[top].element.getBoundingClientRect().top;
    render(Math.max(0, top - kRowsAround), Math.min(rows.length, bottom + 1 + kRowsAround));
    box.scrollTop += rows[top].element.getBoundingClientRect().top - before;
  };

  let scrolled = false;
  box.addEventListener('scroll', () => {
    if (!windowed || scrolled) {
      return;
    }
    scrolled = true;
    requestAnimationFrame(() => {
      scrolled = false;
      setReached(follow());
    });
  });

  const show = (entries) => {
    for (const entry of entries) {
      const copy = firstCopy(entry);
      // A row's values are made when they are first shown.
      let values = null;
      rows.push({entry, index: rows.length, dive: String(copy.number), logbook: copy.name, element: null,
        button: null, get values() {
          values ??= diveCells(entry, s, sampleSeconds);
          return values;
        }, get note() {
          return noteFor(entry, s);
        }});
    }
    windowed = rows.length > kAllRowsUpTo;
    if (!windowed) {
      render(0, rows.length);
      return;
    }
    table.setAttribute('aria-rowcount', String(rows.length + 1));
    // The first rows tell how high a row is drawn.
    windowed = false;
    render(0, Math.min(rows.length, 2 * kRowsAround));
    windowed = true;
    const drawn = body.getBoundingClientRect().height / last;
    rowHeight = drawn > 0 ? drawn : 24;  // a list not drawn yet: about a line of text and its padding
    render(...rowsInView());
  };

  // Brings the row at `index` into view, made, for the keyboard.
  const reach = (index) => {
    const row = rows[index];
    if (windowed && (index < first || index >= last)) {
      box.scrollTop = header.offsetHeight + index * rowHeight - box.clientHeight / 2;
      const [from, to] = rowsInView();
      render(Math.min(from, index), Math.max(to, index + 1));
    }
    row.element.scrollIntoView({block: 'nearest'});
    // The heading stays at the top of the box and would hide a row scrolled
    // up to it.
    const rect = row.element.getBoundingClientRect();
    const {top} = view();
    if (rect.top < top) {
      box.scrollTop -= top - rect.top;
    }
    return row;
  };

  const choose = (row) => {
    if (chosen && chosen.element) {
      chosen.element.classList.remove('chosen');
      chosen.button.setAttribute('aria-pressed', 'false');
    }
    chosen = row;
    if (row.element) {
      row.element.classList.add('chosen');
      row.button.setAttribute('aria-pressed', 'true');
    }
    setReached();
    onChoose(row);
  };

  body.addEventListener('click', (event) => {
    const element = event.target.closest('tr[data-dive]');
    if (element) {
      choose(rows[Number(element.getAttribute('aria-rowindex')) - 2]);
    }
  });
  // Up and down move through the dives as through a list, Page Up and Down by
  // a box of them, Home and End to the first and the last.
  body.addEventListener('keydown', (event) => {
    const element = event.target.closest('tr[data-dive]');
    if (!element || rows.length === 0) {
      return;
    }
    const at = Number(element.getAttribute('aria-rowindex')) - 2;
    const page = Math.max(1, Math.floor(box.clientHeight / (rowHeight || element.offsetHeight || 24)) - 1);
    const steps = {ArrowDown: at + 1, ArrowUp: at - 1, PageDown: at + page, PageUp: at - page, Home: 0,
      End: rows.length - 1};
    if (!(event.key in steps)) {
      return;
    }
    event.preventDefault();
    const next = reach(Math.min(rows.length - 1, Math.max(0, steps[event.key])));
    next.button.focus();
    if (next !== chosen) {
      choose(next);
    }
  });
  return {box, show, choose, rows};
}

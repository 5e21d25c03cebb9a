// The table of a logbook's dives, a row for each with its values, or why it
// has none; a row's button chooses the dive to show its profile.
import {alarmKinds} from './document_reading.mjs';
import {make} from './dom.mjs';
import {diveCells} from './format.mjs';

// The table of a logbook's dives in the texts `s`: its box, and add(dive),
// which appends a dive's row as the dives are read; onChoose(dive) is called
// when a row is chosen.
export function diveTable(outcome, s, onChoose) {
  const header = make('tr', {}, s.columns.map((title) => make('th', {scope: 'col', text: title})));
  const body = make('tbody');
  const add = (dive) => {
    const button = make('button', {type: 'button', className: 'choose', text: String(dive.number),
      'aria-label': s.showDive(dive.number), 'aria-pressed': 'false'});
    const row = make('tr', {'data-dive': String(dive.number)}, [make('th', {scope: 'row'}, [button])]);
    if (!dive.profile || dive.unreadable) {
      row.dataset.profile = 'none';
      row.append(make('td', {colSpan: s.columns.length - 1, className: 'no-profile',
        text: dive.readFailure ? s.readRefused(dive.readFailure) : dive.unreadable ? s.unreadableDive : s.noProfile}));
    } else {
      const values = diveCells(dive, s);
      for (const field of Object.keys(values)) {
        row.append(make('td', {'data-field': field, text: values[field]}));
      }
      const alarmCell = row.lastElementChild;
      for (const kind of alarmKinds) {
        alarmCell.dataset[kind] = String(dive.alarms[kind]);
      }
    }
    row.addEventListener('click', () => onChoose(dive));
    body.append(row);
  };
  // Up and down move through the dives as through a list.
  body.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') {
      return;
    }
    const row = event.target.closest('tr');
    const next = event.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
    if (next) {
      event.preventDefault();
      next.querySelector('button').focus();
      next.click();
    }
  });
  const table = make('table', {}, [make('caption', {text: s.tableCaption(outcome.name)}),
    make('thead', {}, [header]), body]);
  const box = make('div', {className: 'table-box', role: 'region', tabindex: '0',
    'aria-label': s.tableCaption(outcome.name)}, [table]);
  return {box, add};
}

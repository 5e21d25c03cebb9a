// The depth profile of the dive chosen in the list: an SVG picture of its
// depth over time, with a mark where each alarm went off and a band along
// the stretch it lasted; its caption names the dive and gives all its values.
import {kFields} from './dive_list.mjs';
import {make, svg} from './dom.mjs';
import {durationText, oneDecimal, profileAxes} from './format.mjs';

// The shape of each kind of alarm mark, centred on 0,0: told apart by shape,
// not by colour alone.
const markShapes = {
  rbt: 'M0,-5A5,5 0 1,1 0,5A5,5 0 1,1 0,-5Z',  // circle
  ascent: 'M0,-6L5.5,4.5L-5.5,4.5Z',             // triangle pointing up
  deco: 'M-4.5,-4.5H4.5V4.5H-4.5Z',              // square
  breath: 'M0,-6L6,0L0,6L-6,0Z',                 // diamond
};

function markIcon(kind) {
  const icon = svg('svg', {viewBox: '-7 -7 14 14', width: 14, height: 14, 'aria-hidden': 'true'});
  icon.append(svg('path', {d: markShapes[kind], class: `mark mark-${kind}`}));
  return icon;
}

// The caption's title: the dive's number in the document of all dives, date,
// time, place, and the logbook with its number there.
function captionTitle(row, s) {
  const values = row.values;
  return s.profileHeading(row.entry.number, values.date, values.time, values.place, s.inLogbook(row.logbook, row.dive));
}

// The dive's values as a list of terms, all of them, for the narrow page
// that shows only some in the list.
function diveNotes(row, s) {
  const notes = make('dl', {className: 'dive-notes'});
  for (const field of kFields) {
    if (row.values[field] !== undefined && row.values[field] !== '') {
      notes.append(make('div', {}, [make('dt', {text: s.listColumns[field]}), make('dd', {text: row.values[field]})]));
    }
  }
  return notes;
}

// Shows in `figure` the profile of the list's `row` (a dive of the
// converter's list, its alarms by kind) from its `samples` ({depths, alarms},
// as the converter gives them, each `sampleSeconds` long), or why there is
// none (`failure`: the converter's words), in the texts `s`.
export function showProfile(figure, row, samples, failure, s, sampleSeconds) {
  figure.replaceChildren();
  const title = make('span', {className: 'profile-title', text: captionTitle(row, s)});
  const dive = row.entry;
  if (!dive.profile || failure || samples.depths.length === 0) {
    figure.append(make('figcaption', {}, [title, `: ${failure ? s.profileRefused(failure) : row.note ??
      s.noProfileToShow}`, diveNotes(row, s)]));
    return;
  }
  const depths = samples.depths;
  const kinds = Object.keys(dive.alarms);
  const greatest = Number(dive.greatestDepth);
  const width = Math.max(300, Math.round(figure.clientWidth || 720));
  const height = 280;
  const margin = {left: 52, right: 14, top: 14, bottom: 44};
  const plotWidth = width - margin.left - margin.right;
  const plotHeight = height - margin.top - margin.bottom;
  const scale = profileAxes(dive.duration / 60, greatest, plotWidth);
  const x = (minutes) => margin.left + minutes / scale.time.end * plotWidth;
  const y = (depth) => margin.top + depth / scale.depth.end * plotHeight;
  const minutesAt = (index) => Math.min(index, depths.length - 1) * sampleSeconds / 60;

  const onsets = kinds.reduce((sum, kind) => sum + dive.alarms[kind].length, 0);
  const summary = s.profileSummary(row.entry.number, s.inLogbook(row.logbook, row.dive), durationText(dive.duration), dive.greatestDepth, onsets);
  const titleId = 'profile-title';
  const picture = svg('svg', {'data-profile': row.dive, 'data-logbook': row.logbook,
    'data-samples': depths.length, viewBox: `0 0 ${width} ${height}`, role: 'img', 'aria-labelledby': titleId,
    class: 'chart'});
  picture.append(svg('title', {id: titleId}, summary));

  const axes = svg('g', {class: 'axes'});
  for (const depth of scale.depth.ticks) {
    axes.append(svg('line', {x1: margin.left, x2: width - margin.right, y1: y(depth), y2: y(depth), class: 'grid'}));
    axes.append(svg('text', {x: margin.left - 6, y: y(depth) + 4, 'text-anchor': 'end'}, oneDecimal(depth)));
  }
  for (const minutes of scale.time.ticks) {
    axes.append(svg('line', {x1: x(minutes), x2: x(minutes), y1: margin.top, y2: height - margin.bottom, class: 'grid'}));
    axes.append(svg('text', {x: x(minutes), y: height - margin.bottom + 16, 'text-anchor': 'middle'},
        oneDecimal(minutes)));
  }
  axes.append(svg('text', {x: margin.left + plotWidth / 2, y: height - 6, 'text-anchor': 'middle',
    class: 'axis-title'}, s.timeAxis));
  axes.append(svg('text', {x: 14, y: margin.top + plotHeight / 2, 'text-anchor': 'middle', class: 'axis-title',
    transform: `rotate(-90 14 ${margin.top + plotHeight / 2})`}, s.depthAxis));
  picture.append(axes);

  // The stretch each alarm lasted: a band along the top of the plot, one
  // row of bands for each kind, from its onset to the end of its last sample.
  const stretches = svg('g', {class: 'stretches'});
  kinds.forEach((kind, order) => {
    for (const run of dive.alarms[kind]) {
      const from = x(minutesAt(run.onset));
      const to = x(Math.min(minutesAt(run.onset) + run.length * sampleSeconds / 60, scale.time.end));
      stretches.append(svg('rect', {x: from.toFixed(1), y: margin.top + order * 5, width: Math.max(to - from, 2).toFixed(1),
        height: 4, class: `stretch mark-${kind}`, 'data-stretch': kind}));
    }
  });
  picture.append(stretches);

  const points = Array.from(depths, (depth, index) => `${x(minutesAt(index)).toFixed(1)},${y(depth).toFixed(1)}`);
  picture.append(svg('polyline', {points: points.join(' '), class: 'depth'}));

  // One mark at each onset; several going off at one sample stand one above
  // the other.
  const marks = svg('g', {class: 'marks'});
  const atSample = new Map();
  for (const kind of kinds) {
    for (const run of dive.alarms[kind]) {
      const order = atSample.get(run.onset) ?? 0;
      atSample.set(run.onset, order + 1);
      const depth = depths[run.onset];
      const mark = svg('path', {d: markShapes[kind], 'data-alarm': kind, class: `mark mark-${kind}`,
        transform: `translate(${x(minutesAt(run.onset)).toFixed(1)} ${(y(depth) - order * 13).toFixed(1)})`});
      mark.append(svg('title', {}, s.alarmAt(s.alarmLegend[kind], durationText(minutesAt(run.onset) * 60),
          depth.toFixed(1), durationText(run.length * sampleSeconds))));
      marks.append(mark);
    }
  }
  picture.append(marks);

  const legend = make('ul', {className: 'legend'}, [
    make('li', {}, [lineIcon(), ` ${s.depthLine}`]),
    ...kinds.map((kind) => make('li', {}, [markIcon(kind), ` ${s.alarmLegend[kind]}`])),
  ]);
  figure.append(make('figcaption', {}, [title]), picture, legend, diveNotes(row, s));
}

function lineIcon() {
  const icon = svg('svg', {viewBox: '0 0 20 10', width: 20, height: 10, 'aria-hidden': 'true'});
  icon.append(svg('line', {x1: 0, y1: 5, x2: 20, y2: 5, class: 'depth'}));
  return icon;
}

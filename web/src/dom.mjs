// Making the page's elements and the profile's SVG.
const svgNamespace = 'http://www.w3.org/2000/svg';

export const element = (id) => document.getElementById(id);

// An HTML element: `properties` are its text, attributes (data-, aria-, role,
// tabindex) or properties; `children` go inside it.
export function make(tag, properties = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(properties)) {
    if (key === 'text') {
      node.textContent = value;
    } else if (key.startsWith('data-') || key.startsWith('aria-') || key === 'role' || key === 'tabindex') {
      node.setAttribute(key, value);
    } else {
      node[key] = value;
    }
  }
  node.append(...children);
  return node;
}

export function svg(tag, attributes = {}, text = null) {
  const node = document.createElementNS(svgNamespace, tag);
  for (const [key, value] of Object.entries(attributes)) {
    node.setAttribute(key, String(value));
  }
  if (text !== null) {
    node.textContent = text;
  }
  return node;
}

// The page's own line under the terminal, for what the page or the game has
// to tell besides the board; and the one way this page finds its elements.

export const $ = (id) => document.getElementById(id);

export function notice(text) {
  const line = $('notice');
  line.textContent = text;
  line.hidden = !text;
}

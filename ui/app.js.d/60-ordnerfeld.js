// The folder-structure field: ready-made structures, blocks to insert, the
// one-line preview of an example card's folder and the popup tree of the
// whole layout on every drive. The back end checks and renders templates; the
// page only shows its answers.

const ORDNER_STANDARD = '{name}/{name}_Card {card}';

const ORDNER_VORLAGEN = [
  {label: 'Name / Card', vorlage: '{name}/{name}_Card {card}'},
  {label: 'Day / Name / Card', vorlage: '{date}/{name}/{name}_Card {card}'},
  {label: 'Camera / Name / Card', vorlage: '{model}/{name}_Card {card}'},
  {label: 'One folder per card', vorlage: '{date}_{name}_Card {card}'},
];

const BAUSTEINE = [
  {label: 'Name', text: '{name}', tipp: 'Operator or camera name'},
  {label: 'Card no.', text: '{card}', tipp: '01, 02, \u2026 per name and project'},
  {label: 'Project', text: '{project}', tipp: 'Project name'},
  {label: 'Date', text: '{date}', tipp: 'Shoot day from the clips, e.g. 2026-10-26'},
  {label: 'Model', text: '{model}', tipp: 'Camera model, e.g. Sony FX6'},
  {label: 'Serial', text: '{serial}', tipp: 'Camera serial number'},
  {label: '/ New folder', text: '/', tipp: 'Start a subfolder'},
];

const ordnerBaum = neu('div', 'ordner-baum');
ordnerBaum.hidden = true;
document.body.appendChild(ordnerBaum);
let baumOffen = null;  // the field whose tree is showing

const natuerlich = new Intl.Collator(undefined, {numeric: true}).compare;

function ordnerKnopf(text, tipp, klasse) {
  const b = neu('button', klasse, text);
  b.type = 'button';
  b.title = tipp;
  // A press must not take the focus from the input (and so close the tree).
  b.addEventListener('mousedown', (e) => e.preventDefault());
  return b;
}

function ordnerFeld(prefix, kontext) {
  const feld = document.querySelector(`[data-ordner="${prefix}"]`);
  const input = feld.querySelector('[data-vorlage]');
  const vorschau = feld.querySelector('[data-vorschau]');
  const presets = new Map();  // button → its template
  let lauf = 0;

  const argumente = () => {
    const k = kontext();
    return {vorlage: input.value, projekt: k.projekt || '', benennung: k.benennung || 'operator'};
  };

  const f = {
    feld,
    input,
    setzen(text) {
      input.value = text ? String(text) : ORDNER_STANDARD;
      f.aktualisieren();
    },
    wert() {
      return input.value.trim() || ORDNER_STANDARD;
    },
    aktualisieren() {
      const jetzt = input.value.trim();
      for (const [b, vorlage] of presets) chipWaehlen(b, vorlage === jetzt);
      const nummer = ++lauf;
      const args = argumente();
      if (baumOffen === f) baumNeu(f, args);
      befehl('ordner_vorschau', args).then(
        (zeile) => {
          if (nummer !== lauf) return;
          vorschau.textContent = String(zeile);
          vorschau.classList.remove('fehler');
        },
        (fehler) => {
          if (nummer !== lauf) return;
          vorschau.textContent = fehlerText(fehler);
          vorschau.classList.add('fehler');
        });
    },
  };

  const einfuegen = (text) => {
    const laenge = input.value.length;
    const anfang = input.selectionStart ?? laenge;
    const ende = input.selectionEnd ?? anfang;
    input.setRangeText(text, anfang, ende, 'end');
    input.focus();
    input.setSelectionRange(anfang + text.length, anfang + text.length);
  };

  for (const v of ORDNER_VORLAGEN) {
    const b = ordnerKnopf(v.label, v.vorlage);
    b.addEventListener('click', () => {
      input.value = v.vorlage;
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
      baumZeigen(f);
      f.aktualisieren();
    });
    chipWaehlen(b, false);
    presets.set(b, v.vorlage);
  }
  feld.querySelector('[data-presets]').replaceChildren(...presets.keys());

  feld.querySelector('[data-blocks]').replaceChildren(...BAUSTEINE.map((s) => {
    const b = ordnerKnopf(s.label, s.tipp);
    b.addEventListener('click', () => {
      einfuegen(s.text);
      baumZeigen(f);
      f.aktualisieren();
    });
    return b;
  }));

  f.kontext = kontext;
  input.addEventListener('input', () => f.aktualisieren());
  input.addEventListener('focus', () => {
    baumZeigen(f);
    f.aktualisieren();
  });
  input.addEventListener('blur', () => baumVerbergen(f));
  return f;
}

function baumNeu(f, args) {
  befehl('ordner_beispiele', args).then(
    (pfade) => {
      if (baumOffen !== f) return;
      const k = f.kontext();
      baumMalen(Array.isArray(pfade) ? pfade : [], k.platte_a, k.platten_b || []);
    },
    (fehler) => {
      if (baumOffen === f) baumFehler(fehler);
    });
}

function baumZeigen(f) {
  baumOffen = f;
  ordnerBaum.hidden = false;
  baumPlatzieren();
}

function baumVerbergen(f) {
  if (baumOffen !== f) return;
  baumOffen = null;
  ordnerBaum.hidden = true;
}

// Beside the dialog or drawer where there is room, else over it under (or
// above) the input. Where the whole tree fits neither under nor above the
// input, it takes the larger of the two and is cut off there rather than
// cover the input being typed in (unless that room is too small to be useful).
const BAUM_MINDESTHOEHE = 120;

function baumPlatzieren() {
  if (!baumOffen) return;
  const input = baumOffen.input;
  const rahmen = (input.closest('.dialog, .drawer') || input).getBoundingClientRect();
  const feldRand = input.getBoundingClientRect();
  const breiteFenster = window.innerWidth;
  const hoeheFenster = window.innerHeight;
  const rechts = breiteFenster - rahmen.right - 28;
  const links = rahmen.left - 28;
  const raum = Math.max(rechts, links);
  ordnerBaum.style.maxHeight = '';
  let breite, x, y;
  if (raum >= 270) {
    breite = Math.min(420, raum);
    ordnerBaum.style.width = breite + 'px';
    const hoehe = ordnerBaum.offsetHeight;
    x = rechts >= links ? rahmen.right + 14 : rahmen.left - 14 - breite;
    y = Math.max(16, Math.min(feldRand.top - 60, hoeheFenster - hoehe - 16));
  } else {
    breite = Math.min(420, breiteFenster - 32);
    ordnerBaum.style.width = breite + 'px';
    const hoehe = ordnerBaum.offsetHeight;
    x = Math.max(16, Math.min(feldRand.left, breiteFenster - breite - 16));
    const unten = hoeheFenster - 16 - (feldRand.bottom + 8);
    const oben = feldRand.top - 8 - 16;
    y = feldRand.bottom + 8;
    if (hoehe > unten) {
      if (hoehe <= oben || Math.max(unten, oben) < BAUM_MINDESTHOEHE) {
        y = Math.max(16, feldRand.top - 8 - hoehe);
      } else if (oben > unten) {
        ordnerBaum.style.maxHeight = oben + 'px';
        y = 16;
      } else {
        ordnerBaum.style.maxHeight = unten + 'px';
      }
    }
  }
  ordnerBaum.style.left = x + 'px';
  ordnerBaum.style.top = y + 'px';
}

// A drive's label in the tree: a connected drive by its name (with the rest of the
// path), any other path as it is; a bare root gives `ersatz`.
function baumLabel(ort, ersatz) {
  let t = String(ort || '').replace(/\\/g, '/');
  const medien = bekannteWurzel(t);
  if (medien) t = medien.name + t.slice(medien.wurzel.length);
  t = t.replace(/\/+$/, '');
  return t || ersatz;
}

function baumTeil(klasse, text) {
  return klasse === 'b' ? neu('b', '', text) : neu('span', klasse, text);
}

function baumMalen(pfade, platteA, plattenB) {
  const wurzel = new Map();
  for (const p of pfade) {
    let ebene = wurzel;
    for (const name of String(p).split(/[\/\\]/).filter((n) => n !== '')) {
      if (!ebene.has(name)) ebene.set(name, new Map());
      ebene = ebene.get(name);
    }
  }
  const pre = neu('pre');
  const zeile = (...teile) => pre.append(...teile, '\n');
  zeile(baumTeil('b', baumLabel(platteA, 'Main drive') + '/'));
  const malen = (ebene, einzug) => {
    const namen = [...ebene.keys()].sort(natuerlich);
    namen.forEach((name, i) => {
      const letzter = i === namen.length - 1;
      const kinder = ebene.get(name);
      const ast = baumTeil('ast', einzug + (letzter ? '\u2514\u2500 ' : '\u251c\u2500 '));
      if (kinder.size === 0) zeile(ast, baumTeil('karte', name + '/'), '  ', baumTeil('g', '\u2713'));
      else {
        zeile(ast, baumTeil('b', name + '/'));
        malen(kinder, einzug + (letzter ? '   ' : '\u2502  '));
      }
    });
  };
  malen(wurzel, '');
  const projekt = (pfade.length && String(pfade[0]).split(/[\/\\]/).filter((n) => n !== '')[0]) || 'Project';
  for (const b of plattenB) {
    zeile();
    zeile(baumTeil('b', baumLabel(b, 'Backup') + '/'));
    zeile(baumTeil('ast', '\u2514\u2500 '), baumTeil('b', projekt + '/'), '   ', baumTeil('g', 'identical'));
  }
  zeile();
  if (plattenB.length) pre.append(baumTeil('g', '\u2713'), ' ', baumTeil('ast', 'verified on every drive'));
  else pre.append(baumTeil('ohne', 'No backup drive \u2013 one verified copy only'));
  ordnerBaum.replaceChildren(neu('div', 'eyebrow', 'Preview \u00b7 example cards'), pre);
  baumPlatzieren();
}

function baumFehler(fehler) {
  ordnerBaum.replaceChildren(neu('div', 'eyebrow', 'Preview'), neu('p', 'fehler', fehlerText(fehler)));
  baumPlatzieren();
}

// A press anywhere outside the field whose tree is showing closes the tree,
// before any other handler sees the press.
window.addEventListener('mousedown', (e) => {
  if (baumOffen && !baumOffen.feld.contains(e.target)) baumVerbergen(baumOffen);
}, true);
window.addEventListener('resize', baumPlatzieren);
document.addEventListener('scroll', baumPlatzieren, true);

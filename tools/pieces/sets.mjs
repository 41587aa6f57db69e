// The piece sets: what each folder is drawn from and how, and the catalogue "sets.json" written from them.

const NOTE = 'Licence and origin: LICENSE.txt beside this file.';

export const SETS = {
  folders: [
    {
      folder: 'tessary',
      size: 45,
      sharp: true,
      source: 'dejavu',
      changes: 'outlines placed on a 45-unit square with one scale for all pieces; white pieces drawn as the outline glyphs over a white silhouette, black pieces as the solid glyphs over a light silhouette',
      note: 'Default pieces of veldaKorrin, drawn from the chess glyphs of DejaVu Sans. See /vendor/pieces/LICENSE.txt.',
    },
    {
      folder: 'regenbogen',
      size: 45,
      sharp: true,
      source: 'dejavu',
      changes: 'outlines placed on a 45-unit square with one scale for all pieces; white pieces filled with a light rainbow gradient under the outline glyphs, black pieces drawn with a dark rainbow gradient over a white silhouette',
      note: NOTE,
    },
    {
      folder: 'standard',
      size: 67,
      sharp: true,
      source: 'wikimedia',
      changes: 'each piece taken out of the sprite as a symbol of its own, scaled from 40 to 67 units, inner ids removed',
      note: NOTE,
    },
    {
      folder: 'fein',
      size: 67,
      sharp: true,
      source: 'w3c',
      changes: 'the twelve files joined into one sprite, each piece scaled from 1000 to 67 units, ids removed',
      note: NOTE,
    },
    {
      folder: 'edel',
      size: 128,
      sharp: false,
      source: 'wikimedia',
      changes: 'scaled to 128 units; white pieces recoloured with a gold radial gradient and brown lines, black pieces with an ebony radial gradient and gold lines; rendered to PNG images',
      note: NOTE,
    },
    {
      folder: 'plastik',
      size: 128,
      sharp: false,
      source: 'w3c',
      changes: 'scaled to 128 units; white pieces recoloured with a glossy yellow radial gradient, black pieces with a glossy red one; rendered to PNG images',
      note: NOTE,
    },
  ],

  catalogue(sources) {
    const by = (folder) => SETS.folders.find((f) => f.folder === folder);
    const origin = (folder) => {
      const src = sources[by(folder).source];
      return { source: `${src.what}; ${src.from}`, license: src.license };
    };
    const set = (id, name, pieces, light, dark, sharp, website, fallback, pending) => ({
      id,
      name,
      pieces,
      light,
      dark,
      last: '#f6c94a8c',
      sharp,
      website,
      ...(fallback ? { fallback } : {}),
      ...(pending ? { pending } : {}),
      ...origin(pieces),
    });
    return {
      version: 1,
      about: 'Piece sets of veldaKorrin: one folder of piece images per set under /vendor/pieces/, board colours and the origin and licence of each set\'s drawings.',
      default: 'tessary',
      sets: [
        set('tessary', { de: 'App-Standard', en: 'App default', fr: 'Standard de l\'application', es: 'Predeterminado de la aplicación', it: 'Predefinito dell\'app', ru: 'Стандарт приложения' }, 'tessary', '#dfe7f2', '#7b9cc9', true, false),
        set('standard', { de: 'Standard', en: 'Standard', fr: 'Standard', es: 'Estándar', it: 'Standard', ru: 'Стандартный' }, 'standard', '#f4e4b3', '#b78035', true, true),
        set('fein', { de: 'Fein', en: 'Fine', fr: 'Fin', es: 'Fino', it: 'Fine', ru: 'Изящный' }, 'fein', '#c6c3c6', '#848684', true, true),
        set('regenbogen', { de: 'Regenbogen', en: 'Rainbow', fr: 'Arc-en-ciel', es: 'Arcoíris', it: 'Arcobaleno', ru: 'Радуга' }, 'regenbogen', '#f4e4b3', '#b78035', true, true),
        set('edel', { de: 'Edel', en: 'Noble', fr: 'Noble', es: 'Noble', it: 'Nobile', ru: 'Благородный' }, 'edel', '#d4ab65', '#945d25', false, true, 'standard'),
        set('plastik', { de: 'Plastik', en: 'Plastic', fr: 'Plastique', es: 'Plástico', it: 'Plastica', ru: 'Пластик' }, 'plastik', '#486fce', '#1f3ca4', false, true, 'standard'),
        set('fide', { de: 'FIDE', en: 'FIDE', fr: 'FIDE', es: 'FIDE', it: 'FIDE', ru: 'FIDE' }, 'standard', '#dedede', '#b5b5b5', true, true),
      ],
      aliases: {
        'standard-m': 'standard',
        'standard-l': 'standard',
        'standard-xl': 'standard',
        'standard-xxl': 'standard',
        'standard-xxxl': 'standard',
      },
    };
  },
};

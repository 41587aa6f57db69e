// Entry module. The application core replaces this with the router and the page frame; until then it
// loads the core modules and applies the device preferences.
import { t } from './i18n.js';
import { applyPrefs } from './ui/theme.js';

applyPrefs();
const el = document.getElementById('app');
if (el) el.textContent = t('app.name');
document.documentElement.dataset.core = 'ready';

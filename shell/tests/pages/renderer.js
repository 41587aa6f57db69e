// Says that the page is there, each time it is loaded; a second report after the web process was killed shows
// that the window loaded its first page again.
import { report } from '/__test/report.js';

await report('loaded', location.pathname);

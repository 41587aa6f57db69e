// Entry module. The application core replaces this with the router and the page frame.
const el = document.getElementById('app');
if (el) el.textContent = 'veldaKorrin';

// Loaded by the windows probe only after its secondary window has closed.
export const word = 'late';

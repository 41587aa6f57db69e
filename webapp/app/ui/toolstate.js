// The states of the members-only tools under their earlier name; they are the shared view parts', and new
// code imports them from parts.js.

export { errorKey, errorText, guest, isMissingEndpoint, loading, membersGate, membersNo, segment } from './parts.js';

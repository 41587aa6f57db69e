// The register view: the sign-up form ("/registrieren") and the activation ("/registrierung/bestaetigen").

import activation from './register/activate.js';
import signUp from './register/signup.js';

export default function register(ctx) {
  return ctx.path === '/registrierung/bestaetigen' ? activation(ctx) : signUp(ctx);
}

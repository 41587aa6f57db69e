// The analysis view: a placeholder until its screens land.
import { placeholder } from './placeholder.js';

export default placeholder('analysis');

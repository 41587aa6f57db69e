// Which steps through the history a browser's window follows (the program keeps no entries to step through, see
// the router). Every frame shares the window's history, so a frame's `history.back()` would move the page through its
// own entries without any click. The window follows a step that the page started itself (its back button) or one
// that the browser says its member started (the browser's back button, the mouse, the keyboard). Where the browser
// cannot say (no Navigation API), it follows every step, so that its back button keeps working.

/** 'follow' or 'refuse'. own: the page started the step; member: what the browser says, undefined when it cannot. */
export function judgeStep({ own, member }) {
  return own || member !== false ? 'follow' : 'refuse';
}

/**
 * The window's guard over its history steps. `depth()` reads the depth the current entry carries; `at` is the depth
 * of the entry the view shows, which the router records with `shown`. A refused step that the browser lets no page
 * cancel is undone by stepping back to that entry.
 */
export function createStepGuard({ history, navigation, depth }) {
  let at = depth();
  let expected = null; // the page's own step: {depth, delta}
  let decided = null; // what the Navigation API's event decided for the coming popstate

  const own = (match) => expected !== null && match(expected);

  return {
    /** Records the entry the view now shows; the page's own step, if any, has arrived. */
    shown(d = depth()) {
      at = d;
      expected = null;
    },

    /** The page's own step by `delta` entries, each entry one level of depth. */
    go(delta) {
      expected = { depth: depth() + delta, delta };
      history.go(delta);
    },

    /** The Navigation API's navigate event: refuses a traversal nobody may start, before it happens. */
    onNavigate(e) {
      if (e?.navigationType !== 'traverse') return;
      const current = navigation?.currentEntry?.index;
      const delta = typeof current === 'number' ? e.destination?.index - current : NaN;
      const verdict = judgeStep({ own: own((x) => x.delta === delta), member: e.userInitiated === true });
      if (verdict === 'refuse' && e.cancelable) {
        e.preventDefault();
        return;
      }
      decided = verdict;
      if (verdict === 'follow') expected = null;
    },

    /**
     * A popstate: true when the router draws the entry it arrived at; false when there is nothing to draw (`sameView`:
     * the entry shows what the view shows, a fragment say) or the step is being undone.
     */
    onPopState(sameView = false) {
      const d = depth();
      let verdict = decided;
      decided = null;
      if (sameView) {
        expected = null;
        return false;
      }
      if (verdict === null) {
        const mine = own((x) => x.depth === d);
        verdict = judgeStep({ own: mine || d === at, member: undefined });
        if (mine) expected = null;
      }
      if (verdict === 'follow') return true;
      // Back to the entry the view shows; arriving there is the page's own step.
      expected = { depth: at, delta: at - d };
      history.go(at - d);
      return false;
    },
  };
}

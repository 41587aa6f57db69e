// What the probe pages that drive the application wait with.

// Resolves with the condition's value once it is truthy, checked on every change of the page and every 100 ms.
export function when(condition) {
  return new Promise((resolve) => {
    const check = () => {
      const v = condition();
      if (!v) return false;
      observer.disconnect();
      clearInterval(timer);
      resolve(v);
      return true;
    };
    const observer = new MutationObserver(check);
    const timer = setInterval(check, 100);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    check();
  });
}

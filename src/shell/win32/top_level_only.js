// VANTO desktop: the scripts inside run in the top-level document only; in a frame this defines nothing.
;if (window === window.top) {
__VANTO_WRAPPED_SCRIPT__
}

// Path module: separator and path-list delimiter of this system.
'use strict';
Object.defineProperty(window.__VANTLE_INTERNALS__.plugins, 'path', {
  value: { sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ },
});

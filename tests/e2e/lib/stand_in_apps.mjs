// Default applications in a test HOME that only write down what they are
// given: a desktop entry per application, named as the default for its
// types in mimeapps.list, and one log of "<name>\t<argument>" lines.
import fs from 'node:fs';
import path from 'node:path';

// `apps`: [{ name, types: ['x-scheme-handler/https', 'text/plain', ...], arg: '%u' or '%f' }].
export function standInApplications(home, apps) {
  const dir = path.join(home, '.local/share/applications');
  const config = path.join(home, '.config');
  fs.mkdirSync(dir, { recursive: true });
  fs.mkdirSync(config, { recursive: true });
  const log = path.join(home, 'stand-in-apps.log');
  const handler = path.join(home, 'stand-in-app.sh');
  fs.writeFileSync(handler, `#!/bin/sh\nprintf '%s\\t%s\\n' "$1" "$2" >> '${log}'\n`, { mode: 0o755 });
  const defaults = ['[Default Applications]'];
  for (const { name, types, arg = '%u' } of apps) {
    fs.writeFileSync(path.join(dir, `${name}.desktop`), ['[Desktop Entry]', 'Type=Application', `Name=${name}`,
      `Exec=${handler} ${name} ${arg}`, 'NoDisplay=true', `MimeType=${types.join(';')};`, ''].join('\n'));
    for (const type of types) defaults.push(`${type}=${name}.desktop`);
  }
  fs.writeFileSync(path.join(config, 'mimeapps.list'), `${defaults.join('\n')}\n`);
  const lines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
  return {
    // What the application `name` was given, in order; every application's
    // "<name> <argument>" without a name.
    opened(name) {
      const rows = lines().map((l) => l.split('\t'));
      return name ? rows.filter(([n]) => n === name).map(([, a]) => a) : rows.map(([n, a]) => `${n} ${a}`);
    },
  };
}

// The stand-in browser: the default for web and mail addresses.
export function standInBrowser(home, schemes = ['http', 'https', 'mailto']) {
  const apps = standInApplications(home, [{ name: 'ph-stand-in-browser', types: schemes.map((s) => `x-scheme-handler/${s}`) }]);
  return { handed: () => apps.opened('ph-stand-in-browser') };
}

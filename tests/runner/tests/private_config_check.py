"""Runs a test program as a user runs one by hand, HALVORN_CONFIG unset, with a home of its
own whose configuration folders (~/.config/halvorn and $XDG_CONFIG_HOME/halvorn) already hold
a registry and preferences: the run passes and leaves every file there as it was, and no
other. Usage: private_config_check.py PROGRAM ARGS..."""
import os
import subprocess
import sys
import tempfile


def files_under(root):
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, 'rb') as stream:
                found[os.path.relpath(path, root)] = stream.read()
    return found


def main():
    with tempfile.TemporaryDirectory(prefix='halvorn_private_config_') as home:
        xdg = os.path.join(home, 'xdg')
        for config in (os.path.join(home, '.config', 'halvorn'), os.path.join(xdg, 'halvorn')):
            os.makedirs(os.path.join(config, 'registry'))
            with open(os.path.join(config, 'registry', 'classes_root.hive'), 'w') as hive:
                hive.write('halvorn-registry 1\nkey ""\nkey "CLSID"\n')
            with open(os.path.join(config, 'HalvornPlayer1.0'), 'w') as preferences:
                preferences.write('# Halvorn preferences: HalvornPlayer1.0\nPlatform Checked=1\n')
        before = files_under(home)
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=xdg)
        environment.pop('HALVORN_CONFIG', None)
        run = subprocess.run(sys.argv[1:], env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        sys.stdout.write(run.stdout.decode(errors='replace'))
        if run.returncode != 0:
            print('the test program failed: status %d' % run.returncode)
            return 1
        after = files_under(home)
        changed = sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
        if changed:
            print("the run wrote the user's configuration: " + ', '.join(changed))
            return 1
        print("the user's configuration is as it was")
        return 0


if __name__ == '__main__':
    sys.exit(main())

"""Reading the program's windows through the accessibility bus, as a screen reader does."""
import pyatspi

from desktop import wait_for


def find_accessible(pid, role, name=None):
    """The first accessible of this role (and name) in the windows of the program
    with this process id, once it is there."""
    def matches(node):
        return node.getRoleName() == role and (name is None or node.name == name)

    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                found = pyatspi.findDescendant(app, matches)
                if found is not None:
                    return found
        return None
    return wait_for(find, what=f"an accessible {role} {name or ''}")

'''A GeoClue 2 service for the location tests (python3-dbusmock template).

Manager, Client and Location as GeoClue's D-Bus interfaces define them, with its agent reduced
to one rule: only the app whose desktop id is "allow" may start a client. Parameters:
  allow     the desktop id the agent authorises (anything else is refused as GeoClue refuses)
  fix       [latitude, longitude, accuracy] sent soon after Start; absent: no fix ever comes
'''

import dbus
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
ACCURACY_EXACT = 8


def load(mock, parameters):
    mock.geoclue_allow = parameters.get('allow', '')
    mock.geoclue_fix = parameters.get('fix')
    mock.geoclue_clients = 0
    mock.AddProperties(MAIN_IFACE, {
        'InUse': dbus.Boolean(False),
        'AvailableAccuracyLevel': dbus.UInt32(ACCURACY_EXACT),
    })
    # The method bodies run in dbusmock's own scope; they reach this module through the manager.
    mock.geoclue_start = start
    manager = f"objects['{MAIN_OBJ}']"
    mock.AddMethods(MAIN_IFACE, [
        ('GetClient', '', 'o', f'ret = {manager}.geoclue_new_client()'),
        ('CreateClient', '', 'o', f'ret = {manager}.geoclue_new_client()'),
        ('DeleteClient', 'o', '', ''),
        ('AddAgent', 's', '', ''),
    ])
    mock.geoclue_new_client = lambda: new_client(mock)


def new_client(manager):
    manager.geoclue_clients += 1
    path = f'/org/freedesktop/GeoClue2/Client/{manager.geoclue_clients}'
    manager.AddObject(path, CLIENT_IFACE, {
        'Location': dbus.ObjectPath('/'),
        'DistanceThreshold': dbus.UInt32(0),
        'TimeThreshold': dbus.UInt32(0),
        'DesktopId': dbus.String(''),
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'Active': dbus.Boolean(False),
    }, [
        ('Start', '', '', f"objects['{MAIN_OBJ}'].geoclue_start(objects['{MAIN_OBJ}'], self)"),
        ('Stop', '', '', "self.Set('%s', 'Active', dbus.Boolean(False))" % CLIENT_IFACE),
    ])
    return dbus.ObjectPath(path)


def start(manager, client):
    desktop_id = client.Get(CLIENT_IFACE, 'DesktopId')
    if desktop_id != manager.geoclue_allow:
        raise dbus.exceptions.DBusException(
            f"'{desktop_id}' disallowed by the agent", name='org.freedesktop.DBus.Error.AccessDenied')
    client.Set(CLIENT_IFACE, 'Active', dbus.Boolean(True))
    if manager.geoclue_fix is not None:
        # After Start has answered, as GeoClue's first fix comes.
        GLib.timeout_add(20, send_fix, manager, client)


def send_fix(manager, client):
    latitude, longitude, accuracy = manager.geoclue_fix
    path = client.path + '/Location/0'
    manager.AddObject(path, LOCATION_IFACE, {
        'Latitude': dbus.Double(latitude),
        'Longitude': dbus.Double(longitude),
        'Accuracy': dbus.Double(accuracy),
        'Altitude': dbus.Double(-1.7976931348623157e308),
        'Speed': dbus.Double(-1),
        'Heading': dbus.Double(-1),
        'Description': dbus.String(''),
        'Timestamp': dbus.Struct((dbus.UInt64(1741942800), dbus.UInt64(0)), signature='tt'),
    }, [])
    client.Set(CLIENT_IFACE, 'Location', dbus.ObjectPath(path))
    client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [dbus.ObjectPath('/'), dbus.ObjectPath(path)])
    return False

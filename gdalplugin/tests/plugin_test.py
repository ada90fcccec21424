#!/usr/bin/env python3
"""The KELIMX and KELDBV drivers seen from GDAL's programs and Python bindings.

Usage: plugin_test.py KELCLI WORKDIR SOURCEDIR (GDAL_DRIVER_PATH names the plugin's folder).
"""
import json
import os
import shutil
import subprocess
import sys
import unittest

import numpy as np
from osgeo import gdal, ogr, osr

gdal.UseExceptions()
ogr.UseExceptions()

KELCLI, WORK, SOURCE = sys.argv[1:4]
DEMO = os.path.join(WORK, 'demo')
DEMO_SIZE = 256
WGS84_LONLAT = osr.SpatialReference()
WGS84_LONLAT.ImportFromEPSG(4326)
WGS84_LONLAT.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)


def run(*args, check=True, stdin=None):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True, input=stdin)
    if check and result.returncode != 0:
        raise AssertionError(f'{args} failed ({result.returncode}): {result.stderr}')
    return result


def demo(name):
    return os.path.join(DEMO, name)


def fresh_dir(name):
    path = os.path.join(WORK, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def kel_header(path):
    """The extent and cell size as `kelcli informacion` reports them."""
    values = {}
    for line in run(KELCLI, 'informacion', path).stdout.splitlines():
        key, _, value = line.partition(':')
        values[key.strip()] = value.strip()
    cell_x, _, cell_y = values['Celda'].partition(' x ')
    return {'min_x': float(values['Min.X']), 'max_y': float(values['Max.Y']),
            'cell_x': float(cell_x), 'cell_y': float(cell_y)}


HEADER = """Version     : 1.0
Datos_Imagen :
Descripcion : {description}
Fecha_Img   : 13/12/2026
Sensor      : SNDEF
Tipo_Datos  : {type}
Columnas    : {columns}
Filas       : {rows}
Nbandas     : {bands}
{band_lines}
Sis_Ref.    : {ref}
Tipo_Coord. : {coord}
Unidad      : {unit}
Min.X       : {min_x}
Max.X       : {max_x}
Min.Y       : {min_y}
Max.Y       : {max_y}
"""


def write_image(directory, name='T', ref='RNDEF', coord='PLANAS', unit='METRO', columns=2,
                rows=2, type='BYTE', bands=('T1',), extent=(0, 2, 0, 2), data=None,
                description='prueba'):
    """A small image: its header and, for each band token but VOID, a band file."""
    size = columns * rows * {'BYTE': 1, 'INTEGER': 2, 'REAL': 4}[type]
    for token in bands:
        if token != 'VOID':
            with open(os.path.join(directory, token + '.RAW'), 'wb') as f:
                f.write(data if data is not None else bytes(range(size)))
    band_lines = '\n'.join(f'Banda{b + 1}      : {t}' for b, t in enumerate(bands))
    path = os.path.join(directory, name + '.IMX')
    with open(path, 'w') as f:
        f.write(HEADER.format(description=description, type=type, columns=columns, rows=rows,
                              bands=len(bands), band_lines=band_lines, ref=ref, coord=coord,
                              unit=unit, min_x=extent[0], max_x=extent[1], min_y=extent[2],
                              max_y=extent[3]))
    return path


def setUpModule():
    os.makedirs(WORK, exist_ok=True)
    if not os.path.exists(demo('PUNTOS.DBV')):
        run(KELCLI, 'demostracion', DEMO, '--size', DEMO_SIZE, '-q')


class RasterRead(unittest.TestCase):
    def test_gdalinfo_on_the_demo_images(self):
        ed50_utm30 = osr.SpatialReference()
        ed50_utm30.ImportFromEPSG(23030)
        cases = [  # header, size, bands, GDAL type, georeferenced, colour table
            ('ESCENA.IMX', DEMO_SIZE, 7, 'Byte', True, False),
            ('MDT.IMX', DEMO_SIZE, 1, 'Int16', True, False),
            ('CLASES.IMX', DEMO_SIZE, 1, 'Byte', True, True),
            ('FOTO1.IMX', 1024, 1, 'Byte', False, False),
        ]
        for name, size, bands, type_name, georeferenced, coloured in cases:
            with self.subTest(name):
                info = json.loads(run('gdalinfo', '-json', demo(name)).stdout)
                self.assertEqual(info['driverShortName'], 'KELIMX')
                header = kel_header(demo(name))
                self.assertEqual(len(info['bands']), bands)
                self.assertEqual({b['type'] for b in info['bands']}, {type_name})
                self.assertEqual(info['size'], [size, size])
                self.assertEqual(info['geoTransform'],
                                 [header['min_x'], header['cell_x'], 0.0, header['max_y'], 0.0,
                                  -header['cell_y']])
                self.assertEqual('coordinateSystem' in info, georeferenced)
                if georeferenced:
                    srs = osr.SpatialReference(info['coordinateSystem']['wkt'])
                    self.assertTrue(srs.IsProjected())
                    self.assertTrue(srs.IsSame(ed50_utm30))
                    self.assertEqual(srs.GetTOWGS84()[:3], (-86.0, -98.0, -119.0))
                self.assertEqual('colorTable' in info['bands'][0], coloured)
                if coloured:
                    with open(demo('CLASES.pal'), 'rb') as f:
                        palette = f.read()
                    entries = info['bands'][0]['colorTable']['entries']
                    self.assertEqual(len(entries), 256)
                    self.assertEqual([c for e in entries for c in e[:3]], list(palette))
                    self.assertEqual(info['bands'][0]['colorInterpretation'], 'Palette')
        metadata = gdal.Open(demo('ESCENA.IMX')).GetMetadata()
        self.assertEqual(metadata['SENSOR'], 'TM')
        self.assertEqual(metadata['REFERENCE_SYSTEM'], 'UTM30N')
        self.assertTrue(metadata['DESCRIPTION'])
        self.assertTrue(metadata['DATE'])

    def test_translated_bands_equal_their_band_files(self):
        out = fresh_dir('translate')
        for header, band, raw, dtype in [('ESCENA.IMX', 4, 'ESCENA4.RAW', '<u1'),
                                         ('MDT.IMX', 1, 'MDT1.RAW', '<i2')]:
            with self.subTest(header):
                tif = os.path.join(out, f'{band}.tif')
                run('gdal_translate', '-q', '-of', 'GTiff', '-b', band, demo(header), tif)
                values = gdal.Open(tif).ReadAsArray()
                with open(demo(raw), 'rb') as f:
                    self.assertEqual(values.astype(dtype).tobytes(), f.read())
        # The whole image through Python: bands, rows, columns in the band files' order.
        cube = gdal.Open(demo('ESCENA.IMX')).ReadAsArray()
        self.assertEqual(cube.shape, (7, DEMO_SIZE, DEMO_SIZE))
        with open(demo('ESCENA7.RAW'), 'rb') as f:
            self.assertEqual(cube[6].tobytes(), f.read())

    def test_numpy_ndvi_equals_kelcli_indice(self):
        out = fresh_dir('ndvi')
        index = os.path.join(out, 'IV.IMX')
        run(KELCLI, 'indice', demo('ESCENA.IMX'), 4, 3, 'ndvi', index, '-q')
        b = gdal.Open(demo('ESCENA.IMX')).ReadAsArray().astype('float32')
        ndvi = (b[3] - b[2]) / (b[3] + b[2])
        np.testing.assert_array_equal(ndvi, gdal.Open(index).ReadAsArray())

    def test_value_at_a_map_coordinate(self):
        header = kel_header(demo('ESCENA.IMX'))
        bands = []
        for b in range(1, 8):
            with open(demo(f'ESCENA{b}.RAW'), 'rb') as f:
                bands.append(f.read())
        # Cell centres, a cell's north-west corner and a point inside the last cell.
        points = [(380015.0, 4456945.0), (383000.0, 4453000.0), (387679.9, 4449280.1)]
        for x, y in points:
            with self.subTest(x=x, y=y):
                column = int((x - header['min_x']) // header['cell_x'])
                row = int((header['max_y'] - y) // header['cell_y'])
                got = run('gdallocationinfo', '-valonly', '-geoloc', demo('ESCENA.IMX'), x, y)
                self.assertEqual([int(v) for v in got.stdout.split()],
                                 [band[row * DEMO_SIZE + column] for band in bands])

    def test_void_bands_read_as_zeros(self):
        out = fresh_dir('void')
        path = write_image(out, bands=('T1', 'VOID', 'T3'))
        ds = gdal.Open(path)
        self.assertEqual(ds.RasterCount, 3)
        self.assertEqual(ds.GetRasterBand(2).ReadAsArray().tolist(), [[0, 0], [0, 0]])
        self.assertEqual(ds.GetRasterBand(2).GetMetadataItem('VOID'), 'YES')
        self.assertIsNone(ds.GetRasterBand(1).GetMetadataItem('VOID'))
        self.assertEqual(ds.GetRasterBand(3).ReadAsArray().tolist(), [[0, 1], [2, 3]])
        self.assertNotIn(os.path.join(out, 'VOID.RAW'), ds.GetFileList())

    def test_spatial_references_convert_as_kelcli_does(self):
        """A plane point of each kind of system, to WGS84 longitude and latitude through the
        driver's spatial reference and through kelcli, agrees to 1e-5 degrees (about 1 m)."""
        out = fresh_dir('systems')
        cases = [  # system, unit, x, y
            ('UTM30N', 'METRO', 400000, 4500000),
            ('UTM31S', 'METRO', 450000, 9000000),
            ('ETRS89_LCC', 'METRO', 3500000, 2000000),
            ('ED50_LCC1', 'METRO', 620000, 570000),
            ('WGS84_MERC', 'METRO', -300000, 4900000),
            ('WGS84_MOLL', 'METRO', -300000, 4900000),
            ('WGS84_POLN', 'METRO', 2500000, 1200000),
            ('WGS84_CEA', 'METRO', -300000, 4000000),
            ('GEO_ED50', 'GRADO', -3.5, 40.25),
            ('UTM30N', 'KMETRO', 400, 4500),
        ]
        for ref, unit, x, y in cases:
            with self.subTest(ref=ref, unit=unit):
                coord = 'LONLAT' if unit == 'GRADO' else 'PLANAS'
                path = write_image(out, ref=ref, unit=unit, coord=coord,
                                   extent=(x - 1, x + 1, y - 1, y + 1))
                srs = gdal.Open(path).GetSpatialRef()
                self.assertIsNotNone(srs)
                to_wgs84 = osr.CoordinateTransformation(srs, WGS84_LONLAT)
                lon, lat, _ = to_wgs84.TransformPoint(x, y)
                scale = 1000 if unit == 'KMETRO' else 1
                kel = run(KELCLI, 'proyecta', ref, 'GEO_WGS84',
                          stdin=f'{x * scale} {y * scale}\n').stdout.split()
                self.assertAlmostEqual(lon, float(kel[0]), delta=1e-5)
                self.assertAlmostEqual(lat, float(kel[1]), delta=1e-5)
        # The spherical projections are drawn on the sphere of radius R0, as they are.
        path = write_image(out, ref='WGS84_MOLL', extent=(0, 2, 0, 2))
        self.assertIn('+R=', gdal.Open(path).GetSpatialRef().ExportToProj4())
        # No reference: an undefined system, or a unit that does not fit the system.
        for ref, unit in [('RNDEF', 'METRO'), ('UTM30N', 'PIXEL'), ('UTM30N', 'GRADO'),
                          ('GEO_WGS84', 'METRO')]:
            with self.subTest(ref=ref, unit=unit):
                path = write_image(out, ref=ref, unit=unit)
                self.assertIsNone(gdal.Open(path).GetSpatialRef())

    def test_damaged_headers_are_refused_with_kel_message(self):
        out = fresh_dir('hostile')
        inputs = []
        for folder in ['fuzz/regressions/header', 'fuzz/corpus/header', 'fuzz/corpus/imgload']:
            directory = os.path.join(SOURCE, folder)
            if os.path.isdir(directory):
                for name in sorted(os.listdir(directory)):
                    with open(os.path.join(directory, name), 'rb') as f:
                        inputs.append((f'{folder}/{name}', f.read()))
        good = HEADER.format(description='d', type='BYTE', columns=2, rows=2, bands=1,
                             band_lines='Banda1      : H1', ref='UTM30N', coord='PLANAS',
                             unit='METRO', min_x=0, max_x=2, min_y=0, max_y=2).encode()
        crafted = [
            ('empty file', b''),
            ('binary noise', bytes(range(256)) * 4),
            ('truncated after the band count', good[:good.index(b'Banda1')]),
            ('huge image without its band file', good.replace(b'Columnas    : 2',
                                                               b'Columnas    : 2147483647')),
            ('band outside the directory', good.replace(b': H1', b': ../../etc/H1')),
            ('too many bands', good.replace(b'Nbandas     : 1', b'Nbandas     : 99')),
            ('inverted extent', good.replace(b'Max.X       : 2', b'Max.X       : -5')),
            ('not-a-number extent', good.replace(b'Min.Y       : 0', b'Min.Y       : nan')),
            ('unknown data type', good.replace(b'BYTE', b'WORD')),
            ('band file of the wrong size', good),
        ]
        with open(os.path.join(out, 'H1.RAW'), 'wb') as f:
            f.write(b'\0' * 5)
        for what, text in inputs + crafted:
            with self.subTest(what):
                path = os.path.join(out, 'H.IMX')
                with open(path, 'wb') as f:
                    f.write(text)
                try:
                    ds = gdal.Open(path)
                except RuntimeError as e:
                    self.assertRegex(str(e), r'\(KEL \d+\)')
                    continue
                # A header that loads (a valid corpus header whose bands are VOID) is fine.
                self.assertGreaterEqual(ds.RasterCount, 0)
        # gdalinfo says why and exits with a failure, not a crash.
        result = run('gdalinfo', path, check=False)
        self.assertEqual(result.returncode, 1)
        self.assertIn('KEL', result.stderr)
        self.assertNotIn('Sanitizer', result.stderr)

    def test_read_only(self):
        with self.assertRaisesRegex(RuntimeError, 'read-only'):
            gdal.Open(demo('MDT.IMX'), gdal.GA_Update)


class Vectors(unittest.TestCase):
    def test_ogrinfo_lists_the_demo_points_with_heights(self):
        listing = run('ogrinfo', '-al', '-q', demo('PUNTOS.DBV')).stdout
        points = [line.strip() for line in listing.splitlines() if 'POINT Z' in line]
        self.assertEqual(len(points), 5000)
        # The first entities as the file writes them: identifier, count, then X Y Z.
        with open(demo('PUNTOS.DBV')) as f:
            tokens = f.read().split()
        entities, k = [], 7
        while len(entities) < 3:
            entities.append(tokens[k:k + 5])
            k += 5
        for (ident, count, x, y, z), point in zip(entities, points):
            self.assertEqual(count, '1')
            px, py, pz = point[point.index('(') + 1:-1].split()
            self.assertAlmostEqual(float(px), float(x), places=6)
            self.assertAlmostEqual(float(py), float(y), places=6)
            self.assertAlmostEqual(float(pz), float(z), places=6)
        self.assertIn('ID (Integer64) = 1', listing)

    def test_layer_extent_and_reference(self):
        ds = ogr.Open(demo('PUNTOS.DBV'))
        layer = ds.GetLayer(0)
        self.assertEqual(layer.GetGeomType(), ogr.wkbPoint25D)
        header = kel_header(demo('ESCENA.IMX'))
        min_x, max_x, min_y, max_y = layer.GetExtent()
        self.assertEqual((min_x, max_y), (header['min_x'], header['max_y']))
        self.assertEqual(max_x - min_x, DEMO_SIZE * header['cell_x'])
        self.assertEqual(max_y - min_y, DEMO_SIZE * header['cell_y'])
        ed50_utm30 = osr.SpatialReference()
        ed50_utm30.ImportFromEPSG(23030)
        self.assertTrue(layer.GetSpatialRef().IsSame(ed50_utm30))

    def test_lines_and_polygons_without_heights(self):
        out = fresh_dir('dbv')
        path = os.path.join(out, 'MIX.DBV')
        with open(path, 'w') as f:
            f.write('RNDEF\n0 10\n0 10\n1 1\n'
                    '7 1\n1 2 0\n'
                    '8 3\n0 0 0\n5 5 0\n9 1 0\n'
                    '4294967295 4\n0 0 0\n4 0 0\n4 4 0\n0 0 0\n'
                    '0 0\n')
        ds = ogr.Open(path)
        layer = ds.GetLayer(0)
        self.assertEqual(layer.GetGeomType(), ogr.wkbUnknown)
        self.assertIsNone(layer.GetSpatialRef())
        got = [(f.GetField('ID'), f.GetGeometryRef().ExportToWkt()) for f in layer]
        self.assertEqual(got, [(7, 'POINT (1 2)'), (8, 'LINESTRING (0 0,5 5,9 1)'),
                               (4294967295, 'POLYGON ((0 0,4 0,4 4,0 0))')])
        self.assertEqual(layer.GetFeature(1).GetField('ID'), 8)
        with open(path, 'a') as f:
            f.truncate(20)
        with self.assertRaisesRegex(RuntimeError, r'\(KEL \d+\)'):
            ogr.Open(path)


class Create(unittest.TestCase):
    def test_geotiff_round_trip(self):
        out = fresh_dir('roundtrip')
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(23030)
        transform = (412000.0, 25.0, 0.0, 4480000.0, 0.0, -25.0)
        cases = [  # GDAL type in, type kept, header word
            (gdal.GDT_Byte, gdal.GDT_Byte, 'BYTE'),
            (gdal.GDT_Int16, gdal.GDT_Int16, 'INTEGER'),
            (gdal.GDT_Float32, gdal.GDT_Float32, 'REAL'),
            (gdal.GDT_UInt16, gdal.GDT_Float32, 'REAL'),
            (gdal.GDT_Float64, gdal.GDT_Float32, 'REAL'),
        ]
        rng = np.random.default_rng(7)
        for type_in, type_kept, word in cases:
            with self.subTest(gdal.GetDataTypeName(type_in)):
                source = os.path.join(out, 'in.tif')
                ds = gdal.GetDriverByName('GTiff').Create(source, 37, 23, 3, type_in)
                ds.SetGeoTransform(transform)
                ds.SetSpatialRef(srs)
                values = rng.integers(-100 if type_in == gdal.GDT_Int16 else 0, 250,
                                      size=(3, 23, 37))
                ds.WriteArray(values)
                ds = None
                header = os.path.join(out, 'RT.IMX')
                run('gdal_translate', '-q', '-of', 'KELIMX', source, header)
                with open(header) as f:
                    text = f.read()
                self.assertIn(f'Tipo_Datos  : {word}', text)
                self.assertIn('Sis_Ref.    : UTM30N', text)
                self.assertIn('la imagen se carga sin errores',
                              run(KELCLI, 'informacion', header).stdout)
                back = os.path.join(out, 'back.tif')
                run('gdal_translate', '-q', '-of', 'GTiff', header, back)
                result = gdal.Open(back)
                self.assertEqual((result.RasterXSize, result.RasterYSize, result.RasterCount),
                                 (37, 23, 3))
                self.assertEqual(result.GetRasterBand(1).DataType, type_kept)
                self.assertEqual(result.GetGeoTransform(), transform)
                self.assertTrue(result.GetSpatialRef().IsSame(srs))
                np.testing.assert_array_equal(result.ReadAsArray(), values)

    def test_header_names_the_reference_system(self):
        out = fresh_dir('names')
        cases = [  # EPSG code, reference system, unit
            (23030, 'UTM30N', 'METRO'),
            (23029, 'UTM29N', 'METRO'),
            (32630, 'WGS84_UTM30N', 'METRO'),
            (25830, 'ETRS89_UTM30N', 'METRO'),
            (3034, 'ETRS89_LCC', 'METRO'),  # axes north then east
            (3395, 'WGS84_MERC', 'METRO'),
            (4326, 'GEO_WGS84', 'GRADO'),
            (4230, 'GEO_ED50', 'GRADO'),
            (3857, 'RNDEF', 'METRO'),
            (2227, 'RNDEF', 'UNDEF'),  # US survey feet
        ]
        for code, ref, unit in cases:
            with self.subTest(code):
                srs = osr.SpatialReference()
                srs.ImportFromEPSG(code)
                header = os.path.join(out, 'N.IMX')
                ds = gdal.GetDriverByName('KELIMX').Create(header, 2, 2, 1, gdal.GDT_Byte)
                ds.SetGeoTransform((10.0, 0.5, 0.0, 20.0, 0.0, -0.5))
                ds.SetSpatialRef(srs)
                ds = None
                with open(header) as f:
                    text = f.read()
                self.assertIn(f'Sis_Ref.    : {ref} ', text)
                self.assertIn(f'Unidad      : {unit} ', text)

    def test_palette_and_metadata_travel_with_the_image(self):
        out = fresh_dir('copy')
        header = os.path.join(out, 'CLASES.IMX')
        run('gdal_translate', '-q', '-of', 'KELIMX', demo('CLASES.IMX'), header)
        for name in ['CLASES.pal', 'CLASES1.RAW']:
            with open(demo(name), 'rb') as a, open(os.path.join(out, name), 'rb') as b:
                self.assertEqual(a.read(), b.read(), name)
        with open(demo('CLASES.IMX')) as a, open(header) as b:
            self.assertEqual(a.read(), b.read())

    def test_images_kel_cannot_hold_are_refused(self):
        out = fresh_dir('refused')
        driver = gdal.GetDriverByName('KELIMX')
        cases = [
            ('more than 20 bands', 'WIDE.IMX', 21, r'1 to 20 bands'),
            ('a name KEL cannot load', 'LONG_NAME_X.IMX', 1, r'\(KEL 15\)'),
        ]
        for what, name, bands, message in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(RuntimeError, message):
                    driver.Create(os.path.join(out, name), 4, 4, bands, gdal.GDT_Byte)
        ds = driver.Create(os.path.join(out, 'ROT.IMX'), 4, 4, 1, gdal.GDT_Byte)
        with self.assertRaisesRegex(RuntimeError, 'north-up'):
            ds.SetGeoTransform((0, 1, 0.5, 4, 0, -1))
        ds = None
        # Nothing is left behind but what a complete image has.
        self.assertEqual(sorted(os.listdir(out)), ['ROT.IMX', 'ROT1.RAW'])


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1], verbosity=2)

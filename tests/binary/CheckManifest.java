// java CheckManifest.java <manifest.xml>
// Reads an application manifest with the JDK's XML parser (namespace-aware,
// so a well-formed document with the right namespaces is needed) and checks
// what veltrix.exe declares: run as the invoker without UI access, the
// Windows versions from Vista to 10/11, and long paths. Prints what it found;
// exits with 1 on the first missing or wrong item.
import java.io.File;
import java.util.ArrayList;
import java.util.List;
import javax.xml.parsers.DocumentBuilderFactory;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;

public class CheckManifest {
    static final String ASM_V1 = "urn:schemas-microsoft-com:asm.v1";
    static final String ASM_V3 = "urn:schemas-microsoft-com:asm.v3";
    static final String COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1";
    static final String SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    // The supportedOS ids Windows defines, oldest first.
    static final List<String> VISTA_TO_10 = List.of(
            "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
            "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
            "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
            "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
            "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"); // 10 and 11

    static void require(boolean ok, String what) {
        if (!ok) {
            System.out.println("FAIL: manifest: " + what);
            System.exit(1);
        }
        System.out.println("manifest: " + what);
    }

    static Element only(Document doc, String ns, String name) {
        NodeList nodes = doc.getElementsByTagNameNS(ns, name);
        require(nodes.getLength() == 1, "one " + name + " element in " + ns);
        return (Element) nodes.item(0);
    }

    public static void main(String[] args) throws Exception {
        DocumentBuilderFactory factory = DocumentBuilderFactory.newInstance();
        factory.setNamespaceAware(true);
        Document doc = factory.newDocumentBuilder().parse(new File(args[0]));  // throws unless well-formed
        Element root = doc.getDocumentElement();
        require(ASM_V1.equals(root.getNamespaceURI()) && root.getLocalName().equals("assembly")
                && root.getAttribute("manifestVersion").equals("1.0"), "assembly, manifestVersion 1.0");

        Element level = only(doc, ASM_V3, "requestedExecutionLevel");
        require(level.getParentNode().getLocalName().equals("requestedPrivileges"), "inside requestedPrivileges");
        require(level.getAttribute("level").equals("asInvoker"), "level asInvoker");
        require(level.getAttribute("uiAccess").equals("false"), "uiAccess false");

        NodeList os = doc.getElementsByTagNameNS(COMPATIBILITY, "supportedOS");
        List<String> ids = new ArrayList<>();
        for (int i = 0; i < os.getLength(); i++) {
            ids.add(((Element) os.item(i)).getAttribute("Id"));
        }
        require(ids.equals(VISTA_TO_10), "supportedOS Vista, 7, 8, 8.1, 10/11: " + ids);

        Element longPaths = only(doc, SETTINGS_2016, "longPathAware");
        require(longPaths.getParentNode().getLocalName().equals("windowsSettings"), "inside windowsSettings");
        require(longPaths.getTextContent().trim().equals("true"), "longPathAware true");
    }
}

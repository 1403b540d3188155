<?xml version="1.0" encoding="UTF-8"?>
<!-- A plain placeholder sheet: one heading and one line per patient. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
    <xsl:output method="html" encoding="UTF-8"/>
    <xsl:template match="/patients">
        <html>
            <body>
                <img src="logo"/>
                <h3>Patient Summary</h3>
                <xsl:for-each select="patient">
                    <p><xsl:value-of select="lastname"/>, <xsl:value-of select="firstname"/></p>
                </xsl:for-each>
            </body>
        </html>
    </xsl:template>
</xsl:stylesheet>
